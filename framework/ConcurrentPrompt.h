#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/QuilError.h"
#include "framework/ComponentLink.h"
#include "framework/Thread.h"

class Test;

// A prompt asked on a thread of its own while the test goes on working. The test polls
// Ended(); answer is valid once finished is set, Error() once the thread failed.
class ConcurrentPrompt : public Thread {
public:
    ConcurrentPrompt(Test* test, const std::string& text, const std::vector<std::string>& options,
                     const std::string& type, const std::string& width, const std::string& height);

    void run() override;

    // True once the question was answered or its thread ended by an error.
    bool Ended() const;
    // The error that ended the thread; null while it has not failed.
    const QuilError* Error() const;

    std::int32_t answer = 0;
    Test* test;
    std::string text;
    std::vector<std::string> options;
    std::string type;
    std::string width;
    std::string height;

private:
    std::unique_ptr<QuilError> error;
    // The asking command's component, kept in use by the question's thread while it runs.
    ComponentLink::Share component;
};
