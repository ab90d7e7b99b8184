#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Persistent.h"
#include "common/XmlObject.h"
#include "framework/ParameterList.h"
#include "framework/TestOutput.h"

class Device;
class Prompt;
class ConcurrentPrompt;
class QuilError;

/// The abstract test: identity, flags for the host, run-time state, parameters and prompts.
/// A concrete test implements DoRun (one try). Its members are defined by concern: the
/// description and the state file in Test.cpp, the run in TestRun.cpp, the questions to the user
/// in TestPrompts.cpp.
class Test : public Persistent {
public:
    Test();
    Test(const std::string& name, Device* device);
    Test(const Test& other);
    Test& operator=(const Test&) = delete;
    /// Takes other's contents over (other: a copy made for this test); the old prompts go.
    Test& operator=(Test&& other);
    ~Test() override;

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    virtual bool LocksDevice();
    virtual bool IsBlocked() const;
    /// The test's description for the host (<test> with its flags and parameters); a test with
    /// more to say extends it. GetXmlString writes it.
    virtual XmlObject GetXmlElement() const;
    std::string GetXmlString() const;
    virtual void SetParameters();
    virtual void DoSetup(const XmlObject& request);
    virtual void DoCleanup(const XmlObject& request);
    virtual bool DoRun(const XmlObject& request) = 0;

    void AddParameter(Parameter* parameter);

    /// The run: up to 1 + retries tries between set-up and clean-up; returns the result XML.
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

    /// Questions to the user through the host.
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
    ConcurrentPrompt* startSuperLEDPrompt();
    std::string SuperLEDResponseString(ConcurrentPrompt* prompt);

    /// The caption, or the name when the caption is empty.
    std::string Label() const { return caption.empty() ? name : caption; }

    std::string name;
    Device* device = nullptr;
    /// Read by a cancel command on another host thread while the run sets them.
    std::atomic<std::int32_t> loop{0};
    std::atomic<std::int32_t> recordNum{0};
    /// Set by a cancel command on another host thread; read by the run.
    std::atomic<bool> cancelRequested{false};
    std::int32_t retries = 0;
    std::int32_t currentTry = 0;
    std::string caption;
    std::string description;
    std::string state;
    std::int32_t percentComplete = 0;
    TestOutput output;
    XmlObject errorObject;
    std::string operationCaption;
    std::int32_t cpu = 0;
    bool interactive = false;
    bool requiresMedia = false;
    bool requiresEquipment = false;
    bool requiresWindow = false;
    bool quick = false;
    bool complete = false;
    bool localOnly = false;
    bool singleThread = false;
    bool fieldtest = false;
    bool destructive = false;
    bool runMeNow = false;
    bool romTest = false;
    std::int32_t disableUITime = 0;
    std::string unavailable;
    Prompt* prompt;
    std::vector<ConcurrentPrompt*> concurrentPrompts;
    ParameterList parameters;
    bool superLedTest = false;
    std::int64_t startTicks;

private:
    /// The tries; a QuilError of the last try is left in lastTryError (the result is then empty).
    std::string RunTries(XmlObject& request, std::optional<QuilError>& lastTryError);
    /// The run's end by error, marked with where it arose (the front end, or this test).
    std::string FailWith(const QuilError& error, bool byFrontEnd);
    void RecordProcessor();
    void SendProgress();
};
