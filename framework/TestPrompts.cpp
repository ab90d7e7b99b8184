/*
 * Puts questions to the user, either waiting for the answer in the test's own prompt or handing
 * them to a ConcurrentPrompt while the caller goes on. Both PromptUser forms end in PromptUserText
 * and turn its answer into a number. The LED pair reads SuperLEDPrompt::getItems twice, once for
 * the buttons and once to turn the answer back into a caption, so both readings must give the same
 * order.
 */
#include "framework/Test.h"

#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Device.h"
#include "framework/Prompt.h"
#include "framework/SuperLEDPrompt.h"

std::string Test::PromptUserText(const std::string& text, std::vector<std::string>& options,
                                        const std::string& type, const std::string& width,
                                        const std::string& height) {
    if (!interactive) throw QuilError("Invalid Prompt: test is not interactive", "", "");
    // From the second try on the question shows the try number: with currentTry 2, "Ready?"
    // becomes "Ready? (try #2)" if the translation leaves "try" as it is.
    const std::string shown =
        currentTry > 1 ? text + strprintf(" (%s #%d)", Translate("try").c_str(), currentTry) : text;
    // Filled in anew for each question, because SwitchPrompt may have put another prompt here and
    // loop and recordNum change from run to run.
    prompt->testName = name;
    prompt->deviceName = device ? device->name : "no device name";
    prompt->testCaption = Label();
    prompt->deviceCaption = device ? device->caption : "no device caption";
    prompt->loop = loop;
    prompt->recordNum = recordNum;
    prompt->superLedTest = superLedTest;
    // Events built by CreateEventObject carry state, so the host can tell a waiting test from a
    // working one.
    state = xmldef::waitingForPrompt;
    const std::string answer = prompt->PromptUserText(shown, options, type, width, height);
    state = xmldef::running;
    return answer;
}

int Test::PromptUser(const std::string& text, std::vector<std::string>& options, const std::string& type,
                            const std::string& width, const std::string& height) {
    return atoi_clamped(PromptUserText(text, options, type, width, height));
}

int Test::PromptUser(const std::string& text, const std::string& option1, const std::string& option2,
                            const std::string& option3, const std::string& option4) {
    std::vector<std::string> options{option1};
    // Empty options are left out and later ones move up: "Yes", "", "No", "" gives two buttons.
    // The first option is kept even when empty.
    for (const std::string* option : {&option2, &option3, &option4})
        if (!option->empty()) options.push_back(*option);
    return PromptUser(text, options, "button", "500", "200");
}

Prompt* Test::SwitchPrompt(Prompt* replacement) {
    // The test owns its prompt, so the old one goes here; passing the current prompt again must
    // not delete it.
    if (replacement != prompt) delete prompt;
    prompt = replacement;
    return replacement;
}

ConcurrentPrompt* Test::ConcurrentPromptUser(const std::string& text, std::vector<std::string>& options,
                                                    const std::string& type, const std::string& width,
                                                    const std::string& height) {
    auto* concurrent = new ConcurrentPrompt(this, text, options, type, width, height);
    // Listed before it starts, so the test already knows the prompt once it is under way.
    concurrentPrompts.push_back(concurrent);
    concurrent->start();
    return concurrent;
}

ConcurrentPrompt* Test::startSuperLEDPrompt() {
    SuperLEDItems items = SuperLEDPrompt::getItems();
    return ConcurrentPromptUser(Translate("Select the device that its LED is blinking"), items.captions, "button",
                                "500", "200");
}

std::string Test::SuperLEDResponseString(ConcurrentPrompt* concurrent) {
    const SuperLEDItems items = SuperLEDPrompt::getItems();
    const int answer = concurrent->answer;
    // An answer outside the list gives an empty string: with three captions, 2 gives the last one,
    // while -1 and 3 give "".
    return answer >= 0 && static_cast<std::size_t>(answer) < items.captions.size() ? items.captions[answer] : "";
}
