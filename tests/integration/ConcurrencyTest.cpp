// A second host thread sends a command while the first is still inside ExecuteXMLCommand (as a
// cancel does while a test runs): each thread gets its own reply, and freeing one never
// releases the other's.

#include <future>
#include <thread>

#include "integration/KestrinLibrary.h"
#include "support/Signal.h"

namespace {

using ConcurrencyTest = LibraryTest;

}  // namespace

TEST_F(ConcurrencyTest, OverlappingCommandsKeepTheirOwnReplies) {
    // The command thread is held inside its first event until opened.
    Signal entered{"the command thread's first event"};
    Signal opened{"the test to let the command thread go on"};
    bool first = true;
    HostEvents::Instance().OnEvent([&](const std::string&) {
        if (!std::exchange(first, false)) return;
        entered.Raise();
        opened.Wait();
    });
    std::promise<char*> longReply;
    std::promise<void> secondFreed;
    std::thread commandThread([&] {
        char* reply = library.ExecuteXMLCommand("<unknownCommand component=\"libkestrin.so\"/>");
        longReply.set_value(reply);
        secondFreed.get_future().wait();
        EXPECT_NE(std::string(reply).find("Invalid Command"), std::string::npos);
        library.FreeLastExecuteXMLCommandResult();
    });
    EXPECT_TRUE(entered.Wait());

    // The second thread's command completes while the first is inside the library...
    char* version = library.ExecuteXMLCommand("<getDiagVersion/>");
    EXPECT_STREQ(version, "<diagVersion>8.7.0.3946A</diagVersion>");
    opened.Raise();
    // ...and the first one's reply is pushed before the second frees its own.
    char* unknown = longReply.get_future().get();
    library.FreeLastExecuteXMLCommandResult();
    EXPECT_NE(std::string(unknown).find("Invalid Command"), std::string::npos);
    secondFreed.set_value();
    commandThread.join();
}

TEST_F(ConcurrencyTest, ManyThreadsCommandingAtOnceEachReadTheirOwnReply) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const bool version = (i + t) % 2 == 0;
                char* reply = library.ExecuteXMLCommand(version ? "<getDiagVersion/>" : "<deviceAction/>");
                EXPECT_STREQ(reply, version ? "<diagVersion>8.7.0.3946A</diagVersion>" : "");
                library.FreeLastExecuteXMLCommandResult();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}
