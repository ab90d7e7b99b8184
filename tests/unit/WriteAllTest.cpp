// Whole writes through every user of the one write loop: a signal that interrupts a write
// blocked on a full pipe must not end it.

#include "common/WriteAll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "common/DebugOutput.h"
#include "common/FileDescriptor.h"

namespace {

std::atomic<int> interruptions{0};

void CountInterruption(int) { interruptions.fetch_add(1); }

// Whether thread tid of this process waits inside a write (the kernel names the system call
// a blocked thread is in).
bool BlockedInWrite(pid_t tid) {
    std::ifstream current("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(current >> number) && number == SYS_write;
}

// Fills the pipe's buffer, so that the next write blocks until the reader reads; the bytes
// it took.
std::size_t Fill(int writeEnd) {
    const int flags = fcntl(writeEnd, F_GETFL);
    fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const std::string page(4096, 'f');
    std::size_t filled = 0;
    for (ssize_t count; (count = write(writeEnd, page.data(), page.size())) > 0;) filled += static_cast<std::size_t>(count);
    fcntl(writeEnd, F_SETFL, flags);
    return filled;
}

struct WriterCase {
    const char* name;
    // Writes text to fd and closes it; 0 or the error number.
    std::function<int(int fd, const std::string& text)> write;
};
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

class WholeWriteTest : public ::testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = &CountInterruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked write returns EINTR
        ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
        interruptions = 0;
    }
    void TearDown() override { sigaction(SIGUSR1, &previous, nullptr); }
    struct sigaction previous {};
};

TEST_P(WholeWriteTest, ASignalDuringABlockedWriteDoesNotEndIt) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const FileDescriptor reader(ends[0]);
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    const std::size_t filled = Fill(ends[1]);
    ASSERT_GT(filled, 0u);

    const std::string text(100000, 'x');
    std::atomic<pid_t> writerTid{0};
    int result = -1;
    std::thread writer([&] {
        writerTid = static_cast<pid_t>(syscall(SYS_gettid));
        result = GetParam().write(ends[1], text);
    });
    // The reader is slow: it reads only once the signal has hit the blocked write.
    while (writerTid == 0 || !BlockedInWrite(writerTid)) std::this_thread::yield();
    pthread_kill(writer.native_handle(), SIGUSR1);
    while (interruptions == 0) std::this_thread::yield();

    std::string received;
    char chunk[65536];
    for (ssize_t got; (got = read(reader.Get(), chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno != EINTR) break;
        if (got > 0) received.append(chunk, static_cast<std::size_t>(got));
    }
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(received.size(), filled + text.size());
    EXPECT_TRUE(received.size() >= filled && received.compare(filled, std::string::npos, text) == 0)
        << "the text did not arrive whole after the pipe's first " << filled << " bytes";
}

int ThroughDebugOutput(int fd, const std::string& text) {
    const int savedError = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    const bool wasEnabled = DebugOutputEnabled();
    EnableDebugOutput(true);
    dbgprintf("%s", text.c_str());
    EnableDebugOutput(wasEnabled);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    return 0;  // judged by what arrives
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WholeWriteTest,
    ::testing::Values(WriterCase{"WriteAll",
                                 [](int fd, const std::string& text) {
                                     const int error = WriteAll(fd, text.data(), text.size());
                                     close(fd);
                                     return error;
                                 }},
                      WriterCase{"FileDescriptor",
                                 [](int fd, const std::string& text) {
                                     const FileDescriptor owner(fd);
                                     return owner.WriteAll(text.data(), text.size());
                                 }},
                      WriterCase{"DebugOutput", &ThroughDebugOutput}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
