// Identification, the catalog and the LED test on every machine of tests/fixtures/machines,
// through kestrin-host as a process and through dlopen. Each run is a child process in a mount
// namespace of its own where the machine's files stand at the paths discovery reads on a real
// machine, so the component reads /proc/bus/input/devices as it does there. What the replies
// must say comes from the machine's expected file; the simulated console starts with the
// machine's LEDs, and must end with them.

#include <sys/mount.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "integration/KestrinLibrary.h"
#include "sim/SimulatedConsole.h"
#include "support/ChildProcess.h"
#include "support/ConsoleSimulationPreload.h"
#include "support/HostDocuments.h"
#include "support/Machine.h"
#include "support/MachineNamespace.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"
#include "support/StrictXml.h"

namespace {

namespace fs = std::filesystem;

const fs::path machines = fs::path(KESTRIN_TEST_FIXTURES) / "machines";
constexpr auto runLimit = std::chrono::milliseconds(60000);
constexpr const char* ledTestCommand =
    "<runTest component=\"libkestrin.so\" device=\"keyboard0\" test=\"ledTest\" retries=\"0\"/>";

const StrictElement* Property(const StrictElement& device, const std::string& name) {
    for (const StrictElement& child : device.children)
        if (child.name == "property" && child.Attribute("name") == name) return &child;
    return nullptr;
}

std::vector<std::string> TestNames(const StrictElement& device) {
    std::vector<std::string> names;
    for (const StrictElement& child : device.children)
        if (child.name == "test") names.push_back(child.Attribute("name"));
    return names;
}

// The one device of a reply whose root element is root; fails the test otherwise.
StrictElement OnlyDevice(const std::string& reply, const std::string& root) {
    const StrictDocument document = StrictXml::Parse(reply);
    EXPECT_EQ(document.error, "") << reply;
    EXPECT_EQ(document.root.name, root) << reply;
    EXPECT_EQ(document.root.children.size(), 1u) << reply;
    return document.root.children.empty() ? StrictElement{} : document.root.children.front();
}

void ExpectIdentification(const Machine& machine, const std::string& reply) {
    const StrictElement keyboard = OnlyDevice(reply, "idResult");
    EXPECT_EQ(keyboard.Attribute("name"), "keyboard0") << reply;
    EXPECT_EQ(keyboard.Attribute("class"), "kbDevice") << reply;
    EXPECT_EQ(keyboard.Attribute("description"), machine.Expected("description")) << reply;
    const StrictElement* type = Property(keyboard, "Type");
    EXPECT_EQ(type ? type->Attribute("value") : "<no Type property>", machine.Expected("type")) << reply;
    EXPECT_EQ(TestNames(keyboard), machine.ExpectedTests()) << reply;
}

// The catalog says what the component can test whatever the machine has: the catalog device,
// with nothing discovery found, offering the tests the machine's keyboard offers.
void ExpectCatalog(const Machine& machine, const std::string& reply) {
    const StrictElement device = OnlyDevice(reply, "catResult");
    EXPECT_EQ(device.Attribute("name"), "kbDevice") << reply;
    EXPECT_EQ(device.Attribute("description"), "Keyboard") << reply;
    EXPECT_EQ(Property(device, "Type"), nullptr) << reply;
    EXPECT_EQ(TestNames(device), machine.ExpectedTests()) << reply;
}

void ExpectLedTestPassed(const std::string& reply) {
    const StrictDocument document = StrictXml::Parse(reply);
    EXPECT_EQ(document.error, "") << reply;
    EXPECT_EQ(document.root.name, "testResult") << reply;
    EXPECT_EQ(document.root.Attribute("device"), "keyboard0") << reply;
    EXPECT_EQ(document.root.Attribute("test"), "ledTest") << reply;
    EXPECT_EQ(document.root.Attribute("currentState"), "passed") << reply;
}

// What the LED test does with a console whose LEDs are leds: all on for the question, then
// back as they were.
std::vector<std::string> LedTestCalls(unsigned char leds) {
    const std::string found = std::to_string(leds);
    return {"open /dev/console", "KDGETLED -> " + found, "KDSETLED 7", "KDSETLED " + found, "close"};
}

// kestrin-host looks at the console before a run of the LED test: it reads the LEDs, sets none.
std::vector<std::string> HostProbeThenLedTestCalls(unsigned char leds) {
    std::vector<std::string> calls{"open /dev/console", "KDGETLED -> " + std::to_string(leds), "close"};
    const std::vector<std::string> test = LedTestCalls(leds);
    calls.insert(calls.end(), test.begin(), test.end());
    return calls;
}

// The reply among the documents kestrin-host printed whose root element is root. Other lines
// of standard output (what discovery prints of a USB device list) are no document.
std::string HostReply(const std::string& out, const std::string& root) {
    for (const std::string& document : HostDocuments(out))
        if (StrictXml::Parse(document).root.name == root) return document;
    return "";
}

std::string Joined(const std::vector<std::string>& problems) {
    std::string joined;
    for (const std::string& problem : problems) joined += (joined.empty() ? "" : "; ") + problem;
    return joined;
}

class MachineTest : public ::testing::TestWithParam<Machine> {
protected:
    // Runs body on the machine; a system that allows no such namespace skips the test.
    void RunOnMachine(const std::function<int()>& body) {
        const int status = space.Run(body, runLimit);
        if (status == MachineNamespace::unavailable)
            GTEST_SKIP() << "no private mount namespace with the machine's files here (needs CAP_SYS_ADMIN, a / that "
                            "is a mount point, tmpfs and overlay mounts): "
                         << space.Refusal();
        ASSERT_EQ(status, 0) << space.Refusal() << "\nstandard output:\n"
                             << space.Output() << "\nstandard error:\n"
                             << space.Errors();
    }

    const Machine& machine = GetParam();
    const MachineNamespace space{machine};
    const SimulatedConsole console{machine.Leds()};

private:
    // Runs do not depend on how the tests were started.
    const ScopedEnvironmentVariable factory{"KELVODIAGSFACTORY", nullptr};
    const ScopedEnvironmentVariable remote{"KELVODIAGSREMOTE", nullptr};
};

TEST_P(MachineTest, HasEveryFileItNeeds) { EXPECT_EQ(machine.Problems(), std::vector<std::string>{}); }

TEST_P(MachineTest, TheHostIdentifiesListsAndRunsTheLedTest) {
    const std::string preload = ConsoleSimulationPreload();
    RunOnMachine([&] {
        setenv("LD_PRELOAD", preload.c_str(), 1);
        std::vector<std::string> words{KESTRIN_HOST, "--language", "en",    "--quiet-events", "--identify",
                                       "--catalog",  "--run-test", "keyboard0:ledTest", "--retries", "0",
                                       "--answer",   "Yes"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(KESTRIN_HOST, argv.data());
        return 127;
    });
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string out = space.Output();
    ExpectIdentification(machine, HostReply(out, "idResult"));
    ExpectCatalog(machine, HostReply(out, "catResult"));
    ExpectLedTestPassed(HostReply(out, "testResult"));
    EXPECT_EQ(console.Calls(), HostProbeThenLedTestCalls(machine.Leds())) << out << space.Errors();
}

TEST_P(MachineTest, ThroughDlopenIdentifiesListsAndRunsTheLedTest) {
    RunOnMachine([] {
        KestrinLibrary library;
        library.Initialize("<init component=\"libkestrin.so\"/>");
        HostEvents::Instance().AnswerPrompts("<answer value=\"0\"/>");
        library.Register(&HostEvents::Callback);
        // Left in the working directory for the test to judge: a failure in this child is
        // seen by nobody.
        std::ofstream("id.xml") << library.Execute("<id component=\"libkestrin.so\"/>");
        std::ofstream("catalog.xml") << library.Execute("<catalog component=\"libkestrin.so\"/>");
        std::ofstream("ledTest.xml") << library.Execute(ledTestCommand);
        return 0;
    });
    if (IsSkipped() || HasFatalFailure()) return;
    ExpectIdentification(machine, FileText(space.WorkingDirectory() / "id.xml"));
    ExpectCatalog(machine, FileText(space.WorkingDirectory() / "catalog.xml"));
    ExpectLedTestPassed(FileText(space.WorkingDirectory() / "ledTest.xml"));
    EXPECT_EQ(console.Calls(), LedTestCalls(machine.Leds()));
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineTest, ::testing::ValuesIn(Machine::All(machines)),
                         [](const ::testing::TestParamInfo<Machine>& info) {
                             std::string name = info.param.Name();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// What the completeness test stands on: a machine with a file missing, misspelt or malformed
// is reported, each with what is wrong.
TEST(MachineFixtures, AnIncompleteMachineSaysWhatIsWrong) {
    const ScratchDirectory scratch("machine-fixture");
    const fs::path& directory = scratch.Path();
    const std::string complete = "description: USB Keyboard\ntype: USB Keyboard\ntests: ledTest\n";
    const struct {
        const char* file;
        const char* text;  // null: the file is removed
        const char* problem;
    } cases[] = {
        {"leds", nullptr, "leds must hold one number from 0 to 7"},
        {"leds", "8\n", "leds must hold one number from 0 to 7"},
        {"leds", "2 4\n", "leds must hold one number from 0 to 7"},
        {"expected", nullptr, "no expected file"},
        {"expected", "description: USB Keyboard\ntests: ledTest\n", "expected: no type"},
        {"expected", "description: USB Keyboard\ntype: a\ntype: b\ntests: ledTest\n",
         "expected: not a line of a known key once: type: b"},
        {"devices", nullptr, "neither devices nor usb_devices"},
        {"usb-devices", "T: Bus=01\n", "unknown file usb-devices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + (c.text ? c.text : "(removed)"));
        fs::remove_all(directory / "machine");
        fs::create_directory(directory / "machine");
        std::ofstream(directory / "machine" / "devices") << "I: Bus=0011\n";
        std::ofstream(directory / "machine" / "leds") << "2\n";
        std::ofstream(directory / "machine" / "expected") << complete;
        EXPECT_EQ(Machine(directory / "machine").Problems(), std::vector<std::string>{});
        if (c.text)
            std::ofstream(directory / "machine" / c.file) << c.text;
        else
            fs::remove(directory / "machine" / c.file);
        EXPECT_EQ(Joined(Machine(directory / "machine").Problems()), c.problem);
    }
}

// Debian's package builders test in a plain chroot, whose / is no mount point and so cannot be
// made private: there the machines' runs must be refused, saying so, never fail. Such a chroot
// is made here in a child's private namespace: a directory (no mount point) through which every
// directory of / is bound, so the test's own files are found at their paths inside it.
TEST(MachineNamespaceInAChroot, WhoseRootIsNoMountPointIsRefusedSayingWhy) {
    const ScratchDirectory scratch("chroot");
    const fs::path root = scratch.Path() / "root";
    const int status = ChildProcess::Fork([&] {
                           if (unshare(CLONE_NEWNS) != 0 ||
                               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                               return 77;
                           fs::create_directory(root);
                           for (const auto& entry : fs::directory_iterator("/")) {
                               const fs::path inside = root / entry.path().filename();
                               if (entry.is_symlink()) {
                                   fs::create_symlink(fs::read_symlink(entry.path()), inside);
                               } else if (entry.is_directory()) {
                                   fs::create_directory(inside);
                                   if (mount(entry.path().c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC,
                                             nullptr) != 0)
                                       return 77;
                               }
                           }
                           if (chroot(root.c_str()) != 0 || chdir("/") != 0) return 77;
                           const MachineNamespace space{Machine::All(machines).front()};
                           const int refused = space.Run([] { return 0; }, runLimit);
                           std::ofstream(scratch.Path() / "refusal") << space.Refusal();
                           return refused;
                       })
                           .Wait(runLimit);
    if (status == 77 && !fs::exists(scratch.Path() / "refusal"))
        GTEST_SKIP() << "no private mount namespace with bind mounts here to make a chroot in";
    EXPECT_EQ(status, MachineNamespace::unavailable);
    EXPECT_EQ(FileText(scratch.Path() / "refusal"), "making / private: Invalid argument");
}

}  // namespace
