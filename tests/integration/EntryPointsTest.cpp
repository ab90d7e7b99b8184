// The exported functions and the component's lifecycle, through dlopen.

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "integration/KestrinLibrary.h"
#include "support/CapturedStream.h"
#include "support/ScratchDirectory.h"

namespace {

// The name is copied into the returned string before the local document, which owns the
// characters, is destroyed.
std::string RootName(const std::string& xml) {
    pugi::xml_document document;
    return ParseXml(document, xml).name();
}

// A missing attribute comes back as an empty string, the same as one that is present but empty.
std::string Attribute(const std::string& xml, const char* attribute) {
    pugi::xml_document document;
    return ParseXml(document, xml).attribute(attribute).value();
}

}  // namespace

TEST(EntryPoints, UninitialisedComponentAnswersWithTheErrorAndStoresNoCallback) {
    KestrinLibrary library;
    EXPECT_EQ(library.IsInitialized(), 0);
    const std::string reply = library.Execute("<getDiagVersion/>");
    EXPECT_EQ(RootName(reply), "error");
    EXPECT_EQ(Attribute(reply, "key"), "Uninitialized Test Component");
    // Registration without a component returns the very same error text as a command does.
    EXPECT_EQ(library.Register(&HostEvents::Callback), reply);

    // The callback offered before initialisation was not kept.
    library.Initialize("<init component=\"libkestrin.so\"/>");
    EXPECT_EQ(library.IsInitialized(), 1);
    // The catalog command sends an event, so it fails without a callback; getDiagVersion sends
    // none and could not show the difference.
    const std::string catalog = library.Execute("<catalog/>");
    EXPECT_EQ(Attribute(catalog, "key"), "Event callback not registered!");
}

TEST(EntryPoints, FreeReleasesTheNewestReplyFirst) {
    KestrinLibrary library;
    library.Initialize("<init/>");
    char* first = library.ExecuteXMLCommand("<getDiagVersion/>");
    char* second = library.ExecuteXMLCommand("<unknownCommand/>");
    // Both replies are held at once, so they must be separate buffers, or the check after the
    // first release would prove nothing.
    ASSERT_NE(first, second);
    library.FreeLastExecuteXMLCommandResult();  // releases the second
    // The first reply is still readable here, so the release took the newest one. Replies behave
    // like a stack: two commands need two calls, and the last one pushed goes first.
    EXPECT_STREQ(first, "<diagVersion>8.7.0.3946A</diagVersion>");
    library.FreeLastExecuteXMLCommandResult();
    library.FreeLastExecuteXMLCommandResult();  // empty: nothing happens
    library.FreeLastSetCallbackResult();
}

TEST(EntryPoints, SetCallbackAnswersSuccessAndANullCallbackLeavesNoneRegistered) {
    KestrinLibrary library;
    library.Initialize("<init/>");
    EXPECT_EQ(library.Register(nullptr), "<diagOutput type=\"setCallback\" status=\"Success\"/>");
    // Registering null succeeds, yet the next command that has an event to send reports that there
    // is no callback.
    EXPECT_EQ(Attribute(library.Execute("<id/>"), "key"), "Event callback not registered!");
}

TEST(EntryPoints, InitializeTwiceDropsTheFirstComponentAndItsCallback) {
    KestrinLibrary library;
    HostEvents::Instance().Reset();
    library.Initialize("<init component=\"first.so\"/>");
    library.Register(&HostEvents::Callback);
    library.Initialize("<init component=\"second.so\"/>");
    // The callback belonged to the component that the second Initialize replaced, so the host must
    // register again after each Initialize. The empty event list confirms that the old callback
    // was not called in the meantime.
    EXPECT_EQ(Attribute(library.Execute("<catalog/>"), "key"), "Event callback not registered!");
    EXPECT_TRUE(HostEvents::Instance().Events().empty());

    // The new component carries the new name in its events.
    library.Register(&HostEvents::Callback);
    library.Execute("<bogus/>");
    const auto events = HostEvents::Instance().Events();
    ASSERT_FALSE(events.empty());
    // The unknown command logs an error event, and its component attribute comes from the latest
    // init text.
    EXPECT_EQ(Attribute(events.back(), "component"), "second.so");
}

TEST(EntryPoints, MissingOrEmptyStateFileGivesAFreshComponent) {
    KestrinLibrary library;
    // The first path cannot be opened and the second is empty. Neither stops the component from
    // starting and answering commands.
    for (const char* init : {"<init persistentFilename=\"/nonexistent/kestrin.state\"/>", "<init persistentFilename=\"\"/>"}) {
        library.Initialize(init);
        EXPECT_EQ(library.IsInitialized(), 1) << init;
        EXPECT_EQ(library.Execute("<getDiagVersion/>"), "<diagVersion>8.7.0.3946A</diagVersion>");
    }
}

TEST(EntryPoints, UninitializeWithoutArgumentWritesNoStateFile) {
    const ScratchDirectory directory("state");
    const std::string state = (directory.Path() / "kestrin.state").string();
    KestrinLibrary library;
    library.Initialize(("<init persistentFilename=\"" + state + "\"/>").c_str());
    library.Uninitialize(nullptr);
    EXPECT_EQ(library.IsInitialized(), 0);
    // access returns non-zero when the file does not exist. Naming a state file at Initialize is
    // therefore not enough to have it written; a null argument to Uninitialize skips saving.
    EXPECT_NE(access(state.c_str(), F_OK), 0);
    library.Uninitialize(nullptr);  // nothing left to destroy
}

TEST(EntryPoints, DebugOutputIsEnabledOnlyByTheExactValueOne) {
    KestrinLibrary library;
    // A malformed shut-down text makes the library print one debug line (and destroy the component).
    const auto debugLinesOf = [&](const char* init) {
        // Each call creates a fresh component with its own debug setting. The capture starts only
        // afterwards, so it holds just what Uninitialize prints.
        library.Initialize(init);
        CapturedStream standardError(STDERR_FILENO);
        library.Uninitialize("<not closed");
        return standardError.Text();
    };
    // "true" does not switch debugging on, so the same malformed text prints nothing. The
    // component is gone in both cases, as the IsInitialized checks show.
    EXPECT_EQ(debugLinesOf("<init debugEnabled=\"true\"/>"), "");
    EXPECT_EQ(library.IsInitialized(), 0);
    EXPECT_NE(debugLinesOf("<init debugEnabled=\"1\"/>").find("Uninitialize: Invalid XML"), std::string::npos);
    EXPECT_EQ(library.IsInitialized(), 0);
}

TEST(EntryPoints, NullArgumentsNeverCrash) {
    KestrinLibrary library;
    // A null init text creates no component, and the two calls after it must cope with there being
    // none.
    library.Initialize(nullptr);
    EXPECT_EQ(library.IsInitialized(), 0);
    library.InitializeTCTranslator(nullptr);
    library.Uninitialize(nullptr);
    library.Initialize("<init/>");
    const std::string reply = library.Execute("<x/>");
    // A null command still yields a real reply, an error naming the function as its subject, and
    // it has to be released like any other.
    char* nullReply = library.ExecuteXMLCommand(nullptr);
    ASSERT_NE(nullReply, nullptr);
    EXPECT_EQ(Attribute(nullReply, "key"), "Missing argument");
    EXPECT_EQ(Attribute(nullReply, "subject"), "ExecuteXMLCommand");
    library.FreeLastExecuteXMLCommandResult();
}

TEST(EntryPoints, DataRepositoryProviderReachesTheCommonLibraryWithOrWithoutComponent) {
    KestrinLibrary library;
    // RTLD_NOLOAD loads nothing: it returns a handle only if the library is already in the
    // process, so get below reads the same copy the component uses. It still adds a reference,
    // which the dlclose at the end gives back.
    void* common = dlopen("libquilcommon.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(common, nullptr) << "libquilcommon.so is loaded with the component";
    using Provider = KestrinDataRepositoryProvider;
    // The mangled name of getDataRepositoryProvider() with no parameters. dlsym returns an untyped
    // address, so this cast has to match the real signature.
    const auto get = reinterpret_cast<Provider (*)()>(dlsym(common, "_Z25getDataRepositoryProviderv"));
    ASSERT_NE(get, nullptr);
    // A lambda without captures converts to a plain function pointer, so the value read back can
    // be compared by address.
    const Provider provider = [] { return static_cast<DataRepository*>(nullptr); };
    // Set before any component exists, then cleared with null once one does, so both states are
    // covered.
    library.SetDataRepositoryProvider(provider);
    EXPECT_EQ(get(), provider);
    library.Initialize("<init/>");
    library.SetDataRepositoryProvider(nullptr);
    EXPECT_EQ(get(), nullptr);
    dlclose(common);
}

TEST(EntryPoints, VersionTagAndFactoriesAreExportedUnderTheirCppNames) {
    KestrinLibrary library;
    // For a variable, dlsym gives the address of the object itself, so the result is a pointer to
    // the library's std::string. Reading it requires the test to be built with the same string
    // ABI, which the cxx11 tag in the name reflects.
    const auto* version = static_cast<const std::string*>(library.Symbol("_Z12quil_versionB5cxx11"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(*version, "KelvodiagsVersion 8.7.0.3946A");
    using Uninitialised = std::string (*)();
    const auto uninitialised = reinterpret_cast<Uninitialised>(library.Symbol("_Z24UninitializedTCExceptionB5cxx11v"));
    ASSERT_NE(uninitialised, nullptr);
    // No component was initialised in this test, so the command must return exactly the text that
    // the exported function produces.
    EXPECT_EQ(library.Execute("<getDiagVersion/>"), uninitialised());
    // The factory is only looked up, not called: the check fails if its parameter type, and with
    // it the mangled name, changes.
    EXPECT_NE(library.Symbol("_Z19CreateTestComponentRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"), nullptr);
}

TEST(EntryPoints, TranslatorSetUpSwitchesTheLanguageOfReplies) {
    // Set before the translator is set up, so that "de" finds the test catalogs.
    setenv("KELVODIAGSLOCALEDIR", KESTRIN_TEST_LOCALEDIR, 1);
    KestrinLibrary library;
    library.InitializeTCTranslator("de");
    library.Initialize("<init/>");
    EXPECT_EQ(Attribute(library.Register(&HostEvents::Callback), "status"), "Erfolg");
    library.InitializeTCTranslator("en");
    // A new component has no callback, so registering again gives a fresh status to read, now
    // "Success" instead of "Erfolg".
    library.Initialize("<init/>");
    EXPECT_EQ(Attribute(library.Register(&HostEvents::Callback), "status"), "Success");
    // The environment is shared by the whole process, so the variable is removed for the tests
    // that run later.
    unsetenv("KELVODIAGSLOCALEDIR");
}
