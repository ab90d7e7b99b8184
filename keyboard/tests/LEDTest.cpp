#include "keyboard/tests/LEDTest.h"

#include "common/ClassRegistrar.h"
#include "common/Platform.h"
#include "common/QuilError.h"
#include "common/TickTimer.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Parameter.h"
#include "keyboard/KBController.h"
#include "keyboard/kbxml.h"

static ClassRegistrar<LEDTest> LEDTestClassRegistrar;

namespace {

// The error of a try whose person saw the LEDs do something else than they should.
QuilError LEDsNotSeen() { return QuilError("Keyboard LED", "", ""); }

// The answers to the LED question that mean something of their own; any other is "No".
constexpr int yesAnswer = 0;
// What a host answers for a prompt the person dismissed: the third option, which the question
// does not show.
constexpr int cancelAnswer = 2;

// Puts the LEDs back as they were found, on every way out of a try.
class SavedLEDs {
public:
    explicit SavedLEDs(KBController& controller) : controller(controller), saved(controller.GetLEDs()) {}
    ~SavedLEDs() { Restore(); }
    SavedLEDs(const SavedLEDs&) = delete;
    SavedLEDs& operator=(const SavedLEDs&) = delete;

    void Restore() {
        // Restore is called by hand before the answer is judged and again by the destructor; the
        // flag lets only the first call write to the LEDs.
        if (restored) return;
        restored = true;
        controller.SetLEDs(saved);
    }

private:
    KBController& controller;
    unsigned char saved;
    bool restored = false;
};

}  // namespace

LEDTest::LEDTest(kbDevice* device) : KeyboardTest(kbxml::ledTest, device) {
    caption = Translate("Full LED Test");
    description = Translate("Tests the LEDs on the keyboard");
    interactive = complete = singleThread = fieldtest = true;
}

bool LEDTest::DoRun(const XmlObject& request) {
    if (dvmIsRunningHARL_RemoteTerminal()) {
        PromptUser(Translate("Remote connection detected. Please ensure no remote connection is active before "
                             "running this test. This test should only be run locally on this system."),
                   "OK", "", "", "");
        return true;
    }
    const std::string mode = request.GetAttributeValue(xmldef::superLedTest, "0");
    KBController controller(static_cast<kbDevice*>(device)->consolePath);
    SavedLEDs leds(controller);
    controller.TurnOnKeyboardLEDs();
    if (mode == "0") {
        std::vector<std::string> buttons{Translate("Yes"), Translate("No")};
        const int answer = PromptUser(Translate("Are all keyboard LEDs on or blinking?"), buttons, "button", "500", "200");
        leds.Restore();
        if (answer == cancelAnswer) throw QuilError("Test cancelled by user", "", "");
        if (answer != yesAnswer) throw LEDsNotSeen();
        return true;
    }
    ConcurrentPrompt* question = startSuperLEDPrompt();
    while (!question->Ended()) {
        SleepMS(500);
        controller.TurnOffKeyboardLEDs();
        SleepMS(500);
        controller.TurnOnKeyboardLEDs();
    }
    leds.Restore();
    // A question whose thread ended by an error has no answer: the try fails with that error.
    if (const QuilError* error = question->Error()) throw QuilError(*error);
    if (SuperLEDResponseString(question) != Translate("Keyboard")) throw LEDsNotSeen();
    return true;
}

XmlObject LEDTest::GetXmlElement() const {
    XmlObject element = Test::GetXmlElement();
    // Only a factory system offers the parameter, with the default "0" that selects the plain
    // question.
    if (dvmIsFactory()) {
        element.AddObject(Parameter::DescriptionElement(xmldef::superLedTest, Translate("Super LED Test"),
                                                        Translate("Performs this test as part of Super LED Test"),
                                                        xmldef::bool_x, "0"));
    }
    return element;
}
