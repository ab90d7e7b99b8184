#pragma once
// Cancels the test the host is running, as the diagnostics host does: the cancel command is sent
// on a thread of its own while the run command is still inside the component. A cancel is only
// ever sent between Begin and End of a run, so it never meets Initialize or Uninitialize, nor
// the next test.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class RunCanceller {
public:
    // send delivers one cancel command for a device and test to the component.
    explicit RunCanceller(std::function<void(const std::string& device, const std::string& test)> send);
    ~RunCanceller();
    RunCanceller(const RunCanceller&) = delete;
    RunCanceller& operator=(const RunCanceller&) = delete;

    // A run of test on device begins; false when every run is cancelled (StopAll).
    bool Begin(const std::string& device, const std::string& test);
    // The run has ended; returns once a cancel being sent for it has been delivered.
    void End();
    // Cancels the current run, if there is one. Never waits for the component.
    void Cancel();
    // Cancels the current run and every later one.
    void StopAll();

private:
    void Serve();

    std::function<void(const std::string&, const std::string&)> send;
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool requested = false;
    bool sending = false;
    bool stopped = false;
    bool closing = false;
    std::string device;
    std::string test;
    std::thread thread;
};

}  // namespace host
