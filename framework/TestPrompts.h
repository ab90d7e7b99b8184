#pragma once
#include <string>
#include <vector>

class Test;
class Prompt;
class ConcurrentPrompt;

// A test's questions to the user through the host: the prompt a run waits in, the prompts
// that run beside it, and the one that asks which device's LED blinks.
class TestPrompts {
public:
    explicit TestPrompts(Test& test) : test(test) {}

    std::string PromptUserText(const std::string& text, std::vector<std::string>& options,
                               const std::string& type, const std::string& width,
                               const std::string& height);
    int PromptUser(const std::string& text, std::vector<std::string>& options, const std::string& type,
                   const std::string& width, const std::string& height);
    int PromptUser(const std::string& text, const std::string& option1, const std::string& option2,
                   const std::string& option3, const std::string& option4);
    Prompt* SwitchPrompt(Prompt* replacement);
    ConcurrentPrompt* ConcurrentPromptUser(const std::string& text, std::vector<std::string>& options,
                                           const std::string& type, const std::string& width,
                                           const std::string& height);
    ConcurrentPrompt* StartSuperLEDPrompt();
    std::string SuperLEDResponseString(ConcurrentPrompt* prompt);

private:
    Test& test;
};
