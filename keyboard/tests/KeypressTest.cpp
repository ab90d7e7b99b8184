/*
 * Shows the key press window under the real user identity and turns its outcome into a pass or an
 * exception.
 */
#include "keyboard/tests/KeypressTest.h"

#include "common/ClassRegistrar.h"
#include "common/QuilError.h"
#include "common/Translator.h"
#include "keyboard/kbxml.h"
#include "keyboard/tests/CKeyboardPressDlg.h"
#include "keyboard/tests/RealIdentity.h"
#include "keyboard/tests/Toolkit.h"

static ClassRegistrar<KeypressTest> KeypressTestClassRegistrar;

namespace {

// One key press window, shown as the person logged in.
int modal_keypress_test() {
    RealIdentity identity;
    CKeyboardPressDlg dialog;
    const int outcome = dialog.DoModal();
    // Called here rather than left to the destructor, which only logs a failed switch back, while
    // this call raises it.
    identity.Return();
    return outcome;
}

}  // namespace

KeypressTest::KeypressTest(kbDevice* device) : KeyboardTest(kbxml::keypressTest, device) {
    caption = Translate("Keypress Test");
    description = Translate("Tests the operation of all the keys on the keyboard");
    interactive = quick = complete = singleThread = fieldtest = true;
}

bool KeypressTest::DoRun(const XmlObject&) {
    const int outcome = modal_keypress_test();
    // Checked before the general case, so that a lost display is not reported as a failed
    // keypress.
    if (outcome == CKeyboardPressDlg::displayLost) throw DisplayLostError();
    if (outcome != 1) throw QuilError("Keypress failed", "", "");
    return true;
}
