#pragma once
#include <string>

#include "common/XmlObject.h"

class Test;
class QuilError;

// One run of a test: the tries between set-up and clean-up, the end state and its result XML,
// and the progress events on the way. Works on the test's own state; the test's run methods
// hand over to it.
class TestRun {
public:
    explicit TestRun(Test& test) : test(test) {}

    // Up to 1 + retries tries between set-up and clean-up; returns the result XML.
    std::string Run(XmlObject& request);
    bool DirectDoRun(const XmlObject& request);
    void Begin();
    std::string Pass();
    std::string Fail();
    std::string Abort();
    std::string Block();
    XmlObject GetTestResult();
    XmlObject CreateEventObject(const std::string& tag);
    void SetProgress(unsigned done, unsigned total);
    void SetOperationCaption(const std::string& caption);
    void ClearOutput();
    void SetErrorObject(QuilError& error);
    std::string HandleError(std::string text);

private:
    std::string RunTries(XmlObject& request);
    void RecordProcessor();
    void SendProgress();

    Test& test;
};
