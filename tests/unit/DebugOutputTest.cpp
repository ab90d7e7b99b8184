/*
 * Checks dbgprintf through captured standard error: silence while the switch is off, a text of
 * 200000 characters, and eight threads writing at once. The switch outlasts a test, so the fixture
 * saves it before each one and restores it afterwards. Each test starts its capture before it
 * writes.
 */
#include "common/DebugOutput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/CapturedStream.h"

namespace {

class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override { wasEnabled = DebugOutputEnabled(); }
    void TearDown() override { EnableDebugOutput(wasEnabled); }
    bool wasEnabled = false;
};

TEST_F(DebugOutputTest, WritesOnlyWhileEnabled) {
    CapturedStream stderrCapture(STDERR_FILENO);
    EnableDebugOutput(false);
    EXPECT_FALSE(DebugOutputEnabled());
    dbgprintf("hidden %d\n", 1);
    EnableDebugOutput(true);
    EXPECT_TRUE(DebugOutputEnabled());
    dbgprintf("shown %d %s\n", 2, "Grüße");
    EnableDebugOutput(false);
    dbgprintf("hidden %d\n", 3);
    EXPECT_EQ(stderrCapture.Text(), "shown 2 Grüße\n");
}

TEST_F(DebugOutputTest, WritesLinesOfAnyLength) {
    const std::string longText(200000, 'k');
    CapturedStream stderrCapture(STDERR_FILENO);
    EnableDebugOutput(true);
    dbgprintf("[%s]\n", longText.c_str());
    EXPECT_EQ(stderrCapture.Text(), "[" + longText + "]\n");
}

TEST_F(DebugOutputTest, LinesFromSeveralThreadsStayWhole) {
    constexpr int threads = 8;
    constexpr int linesPerThread = 200;
    const std::string body(5000, '.');
    std::string captured;
    {
        CapturedStream stderrCapture(STDERR_FILENO);
        EnableDebugOutput(true);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([t, &body] {
                // Each thread frames its lines with its own letter, thread 2 writing "c.....c", so
                // a line mixed from two threads shows by its length or its ends.
                for (int i = 0; i < linesPerThread; ++i) dbgprintf("%c%s%c\n", 'a' + t, body.c_str(), 'a' + t);
            });
        // All writers must be done before the text is taken, or lines would be missing.
        for (std::thread& writer : writers) writer.join();
        captured = stderrCapture.Text();
    }
    std::istringstream lines(captured);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // 5000 dots and two letters make 5002; getline has removed the line end.
        ASSERT_EQ(line.size(), body.size() + 2) << "line " << count;
        EXPECT_EQ(line.front(), line.back()) << "line " << count;
        EXPECT_EQ(line.substr(1, body.size()), body) << "line " << count;
    }
    EXPECT_EQ(count, threads * linesPerThread);
}

}  // namespace
