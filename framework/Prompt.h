/*
 * Carries the context of a question in public fields, which the caller fills before
 * PromptUserText.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds a test's question for the host, logs it and obtains the answer.
class Prompt {
public:
    Prompt() = default;
    virtual ~Prompt() = default;

    virtual void WriteEventLog(std::string caption, std::string description);
    virtual std::string GetPromptResponse(std::string promptXml);

    std::string PromptUserText(const std::string& text, std::vector<std::string>& options,
                               const std::string& type, const std::string& width,
                               const std::string& height);

    std::string testName;
    std::string deviceName;
    // The captions serve the log line, where an empty one is replaced by the matching name.
    std::string testCaption;
    std::string deviceCaption;
    std::int32_t loop = 0;
    std::int32_t recordNum = 0;
    bool superLedTest = false;
    // The options of the latest question, overwritten by PromptUserText.
    std::vector<std::string> options;
};
