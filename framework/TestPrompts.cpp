/*
 * Puts a test's questions to the user, either waiting for the reply or beside the run. The waiting
 * path copies the test's identity and counters into its Prompt, marks the test as waiting during
 * the call, and returns the reply as text or as a number. The concurrent path creates a
 * ConcurrentPrompt, records it in the test and starts it; its answer is read from that object
 * later.
 */
#include "framework/TestPrompts.h"

#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Device.h"
#include "framework/Prompt.h"
#include "framework/SuperLEDPrompt.h"
#include "framework/Test.h"

std::string TestPrompts::PromptUserText(const std::string& text, std::vector<std::string>& options,
                                        const std::string& type, const std::string& width,
                                        const std::string& height) {
    if (!test.interactive) throw QuilError("Invalid Prompt: test is not interactive", "", "");
    // The first try shows the text unchanged; on the second, "Ready?" becomes "Ready? (try #2)",
    // with the word translated.
    const std::string shown =
        test.currentTry > 1 ? text + strprintf(" (%s #%d)", Translate("try").c_str(), test.currentTry) : text;
    // Filled in anew for each question, because SwitchPrompt may have put in another Prompt and
    // the counters change between runs.
    test.prompt->testName = test.name;
    test.prompt->deviceName = test.device ? test.device->name : "no device name";
    test.prompt->testCaption = test.Label();
    test.prompt->deviceCaption = test.device ? test.device->caption : "no device caption";
    test.prompt->loop = test.loop;
    test.prompt->recordNum = test.recordNum;
    test.prompt->superLedTest = test.superLedTest;
    test.state = xmldef::waitingForPrompt;
    const std::string answer = test.prompt->PromptUserText(shown, options, type, width, height);
    test.state = xmldef::running;
    return answer;
}

int TestPrompts::PromptUser(const std::string& text, std::vector<std::string>& options, const std::string& type,
                            const std::string& width, const std::string& height) {
    return atoi_clamped(PromptUserText(text, options, type, width, height));
}

int TestPrompts::PromptUser(const std::string& text, const std::string& option1, const std::string& option2,
                            const std::string& option3, const std::string& option4) {
    std::vector<std::string> options{option1};
    // Empty options are dropped and later ones move up: "Yes", "", "No" puts "No" at index 1, not
    // 2. The first option is kept even when empty.
    for (const std::string* option : {&option2, &option3, &option4})
        if (!option->empty()) options.push_back(*option);
    return PromptUser(text, options, "button", "500", "200");
}

Prompt* TestPrompts::SwitchPrompt(Prompt* replacement) {
    // The test takes ownership of the replacement, which must come from new and must not be null
    // when the next question is asked. Pointers to the old prompt become invalid; passing the
    // current prompt changes nothing.
    if (replacement != test.prompt) delete test.prompt;
    test.prompt = replacement;
    return replacement;
}

ConcurrentPrompt* TestPrompts::ConcurrentPromptUser(const std::string& text, std::vector<std::string>& options,
                                                    const std::string& type, const std::string& width,
                                                    const std::string& height) {
    auto* concurrent = new ConcurrentPrompt(&test, text, options, type, width, height);
    // The test's destructor deletes the prompt, so callers must not delete the returned pointer.
    test.concurrentPrompts.push_back(concurrent);
    concurrent->start();
    return concurrent;
}

ConcurrentPrompt* TestPrompts::StartSuperLEDPrompt() {
    SuperLEDItems items = SuperLEDPrompt::getItems();
    return ConcurrentPromptUser(Translate("Select the device that its LED is blinking"), items.captions, "button",
                                "500", "200");
}

std::string TestPrompts::SuperLEDResponseString(ConcurrentPrompt* concurrent) {
    const SuperLEDItems items = SuperLEDPrompt::getItems();
    const int answer = concurrent->answer;
    // The answer is a zero-based row index: 3 gives the translated "Floppy Drive", while -1 or 12
    // lies outside the twelve rows and gives empty text.
    return answer >= 0 && static_cast<std::size_t>(answer) < items.captions.size() ? items.captions[answer] : "";
}
