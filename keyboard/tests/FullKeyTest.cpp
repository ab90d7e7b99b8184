#include "keyboard/tests/FullKeyTest.h"

#include <optional>

#include "common/ClassRegistrar.h"
#include "common/DebugOutput.h"
#include "common/QuilError.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "keyboard/kbxml.h"
#include "keyboard/tests/CFullKeyboard.h"
#include "keyboard/tests/RealIdentity.h"
#include "keyboard/tests/Toolkit.h"

static ClassRegistrar<FullKeyTest> FullKeyTestClassRegistrar;

namespace {

int screenSeconds = 120;

}  // namespace

FullKeyTest::FullKeyTest(kbDevice* device) : KeyboardTest(kbxml::fullkeyTest, device) {
    caption = Translate("Full Keyboard Test");
    description = Translate("Tests the operation of all the keys on the keyboard");
    interactive = quick = complete = singleThread = true;
}

int FullKeyTest::SetScreenSeconds(int seconds) {
    // The time is shared by all instances and stays changed, so a caller puts it back with the
    // value returned here.
    const int previous = screenSeconds;
    screenSeconds = seconds;
    return previous;
}

bool FullKeyTest::DoRun(const XmlObject&) {
    // Holds the real user's identity from GTK's start to the screen's end; on any way out
    // before that the identity held before comes back with it.
    std::optional<RealIdentity> identity;
    const int ok = gtkinitcheck(identity);
    dbgprintf("fullkeyTest::DoRun\n");
    if (!DebugOutputEnabled())
        PromptUser(Translate("Press the keys of the keyboard. Click OK to begin testing"), Translate("OK"), "", "", "");
    if (!ok) throw QuilError("GTK not initialized properly. Test aborted", "", "");
    const int outcome = modal_fullkey_test(screenSeconds, *identity);
    if (outcome == 1) return true;
    if (outcome < 0) throw DisplayLostError();
    const std::string list = keys_nt_pressed();
    dbgprintf("\n  Quilerror:\n ");
    dbgprintf("%s", list.c_str());
    throw QuilError("Full Keyboard Test Failed. Following Keys are not pressed:", list, "");
}

XmlObject FullKeyTest::GetXmlElement() const {
    XmlObject element = Test::GetXmlElement();
    // Without a retries parameter the element goes back unchanged.
    if (XmlObject* retries = element.FindFirstMatch(xmldef::parameter, "@name='retries'"))
        retries->SetAttribute(xmldef::defaultValue, "0");
    return element;
}
