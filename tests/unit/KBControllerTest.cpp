/*
 * Exercises KBController against simulated I/O ports and a simulated console, checking what it
 * returns, what it prints as debug output and which accesses it makes. A port test scripts the
 * simulation first, with queued bytes, prepared answers or a failing read, then calls the
 * controller and looks at the log, where reads, writes and sleeps stand in order. The LED tests
 * compare the console's call log instead and expect no port access. The last tests call open and
 * ioctl directly to check the console simulation. The simulations must exist before the
 * controller, whose constructor already opens the console.
 */
#include "keyboard/KBController.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/DebugOutput.h"
#include "sim/SimulatedConsole.h"
#include "sim/SimulatedI8042.h"
#include "support/CapturedStream.h"
#include "support/ScratchDirectory.h"

// open under its own symbol: with 64-bit file offsets the header's open is open64.
extern "C" int PlainOpen(const char* path, int flags, ...) __asm__("open");

namespace {

using Access = SimulatedI8042::Access;
using Bytes = SimulatedI8042::Bytes;
using Kind = SimulatedI8042::Kind;

constexpr unsigned short dataPort = 0x60;
// Reading this port gives the status, writing it sends a command to the controller, so the same
// number stands for both in the expected logs.
constexpr unsigned short statusPort = 0x64;
// Mask register of the first interrupt controller; bit 1, value 0x02, holds back IRQ1, the
// keyboard's interrupt.
constexpr unsigned short picMaskPort = 0x21;

// What action prints as debug output, with debug output on meanwhile.
std::string DebugTextOf(const std::function<void()>& action) {
    // Kept so that a test leaves the setting as it found it, even when debug output was already
    // on.
    const bool wasEnabled = DebugOutputEnabled();
    EnableDebugOutput(true);
    CapturedStream captured(STDERR_FILENO);
    action();
    std::string text = captured.Text();
    EnableDebugOutput(wasEnabled);
    return text;
}

// The parentheses matter: Repeated(4, 0xFF) gives four elements of 255, while braces would give
// the two elements 4 and 255.
std::vector<int> Repeated(int count, int value) { return std::vector<int>(count, value); }

// The console and the ports are simulated before the controller opens anything (member order).
class KBControllerTest : public ::testing::Test {
protected:
    std::vector<int> Written(unsigned short port) const { return i8042.Values(Kind::Out, port); }
    std::size_t Reads(unsigned short port) const { return i8042.Values(Kind::In, port).size(); }
    // The start is a log size taken before the action under test. Status polls and sleeps are left
    // out, so a caller can compare the bytes sent without spelling out the waits between them.
    std::vector<Access> WritesSince(std::size_t start) const {
        std::vector<Access> writes;
        for (std::size_t i = start; i < i8042.Log().size(); ++i) {
            if (i8042.Log()[i].kind == Kind::Out) writes.push_back(i8042.Log()[i]);
        }
        return writes;
    }

    SimulatedConsole console;
    SimulatedI8042 i8042;
    // Declared last and therefore destroyed first, so that its close still meets the simulated
    // console.
    KBController controller;
};

// --- waiting for the controller -----------------------------------------------------------

struct WaitCase {
    const char* name;
    // How many status reads in a row report the input buffer as full before the bit clears. It has
    // no effect on the expected polls when stuck is set.
    int inputBufferFullReads;
    bool stuck;
    bool ready;
    // 20 ms for each re-poll: 29 re-polls give 580, and the limit of 30 gives 600.
    int sleptMs;
};
// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class KBControllerWaitTest : public KBControllerTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    void SetUp() override {
        if (GetParam().stuck) i8042.StickInputBufferFull();
        i8042.HoldInputBufferFull(GetParam().inputBufferFullReads);
    }

    // One status read, then one 20 ms sleep and status read per re-poll, at most 30.
    std::vector<Access> ExpectedPolls() const {
        const WaitCase& wait = GetParam();
        // A stuck buffer counts as 1000 full reads. Any number above 30 would give the same polls,
        // since the re-polls are capped below.
        const int full = wait.stuck ? 1000 : wait.inputBufferFullReads;
        const int repolls = std::min(full, 30);
        // The first read is number 0 and re-poll n is read number n, so a read reports 0x02 while
        // its number is below full. With full at 29, re-poll 29 reads 0x00 and ends the wait. With
        // 30, re-poll 29 still reads 0x02 and re-poll 30 reads 0x00, but by then the re-polls are
        // used up.
        std::vector<Access> polls{Access::In(statusPort, full > 0 ? 0x02 : 0x00)};
        for (int repoll = 1; repoll <= repolls; ++repoll) {
            polls.push_back(Access::Sleep(20));
            polls.push_back(Access::In(statusPort, repoll < full ? 0x02 : 0x00));
        }
        return polls;
    }
};

TEST_P(KBControllerWaitTest, CommandPortWaitPollsTheInputBufferBit) {
    EXPECT_EQ(controller.CommandPortWait(), GetParam().ready);
    EXPECT_EQ(i8042.ElapsedMs(), GetParam().sleptMs);
    // Comparing the whole log also proves that the wait touches no port but the status port.
    EXPECT_EQ(i8042.Log(), ExpectedPolls());
}

// The output buffer stays empty throughout: a wait for output-buffer-full would never end.
TEST_P(KBControllerWaitTest, ReadPortWaitIsTheSameWait) {
    EXPECT_EQ(controller.ReadPortWait(), GetParam().ready);
    EXPECT_EQ(i8042.ElapsedMs(), GetParam().sleptMs);
    EXPECT_EQ(i8042.Log(), ExpectedPolls());
}

// The columns are name, full reads, stuck, ready and slept time. The cases at 29 and 30 sit on
// either side of the limit.
const WaitCase waitCases[] = {
    {"Idle", 0, false, true, 0},
    {"OneRepoll", 1, false, true, 20},
    {"ClearOnTwentyNinthRepoll", 29, false, true, 580},
    // Clear on the last re-poll still counts as a timeout.
    {"ClearOnThirtiethRepoll", 30, false, false, 600},
    {"NeverClear", 45, false, false, 600},
    {"Stuck", 0, true, false, 600},
};
// The generator turns the case name into part of the test name, so names must be unique within a
// table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(KBController, KBControllerWaitTest, ::testing::ValuesIn(waitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The queued byte keeps bit 0x01 set in all three status reads, because only the final ReadData
// takes it. The accesses go ahead at once all the same, so it is bit 0x02 alone that holds them
// up.
TEST_F(KBControllerTest, ReadyControllerIsPolledOnceBeforeEachAccess) {
    i8042.QueueOutput({0x5A});
    controller.WriteData(0x12);
    controller.WriteCommand(0x34);
    EXPECT_EQ(controller.ReadData(), 0x5A);
    const std::vector<Access> expected{
        Access::In(statusPort, 0x01), Access::Out(dataPort, 0x12),
        Access::In(statusPort, 0x01), Access::Out(statusPort, 0x34),
        Access::In(statusPort, 0x01), Access::In(dataPort, 0x5A)};
    EXPECT_EQ(i8042.Log(), expected);
    EXPECT_EQ(i8042.ElapsedMs(), 0);
}

TEST_F(KBControllerTest, StuckInputBufferDelaysEveryAccessBy600MsButDoesNotPreventIt) {
    i8042.StickInputBufferFull();
    i8042.QueueOutput({0x56});
    // Each entry pairs a call with the port access that must end the log. The lambdas run only
    // inside the loop, after the counters for that entry have been taken.
    struct {
        const char* name;
        std::function<void()> access;
        Access last;
    } accesses[] = {
        {"WriteData", [&] { controller.WriteData(0x12); }, Access::Out(dataPort, 0x12)},
        {"WriteCommand", [&] { controller.WriteCommand(0x34); }, Access::Out(statusPort, 0x34)},
        {"ReadData", [&] { EXPECT_EQ(controller.ReadData(), 0x56); }, Access::In(dataPort, 0x56)},
    };
    for (const auto& access : accesses) {
        SCOPED_TRACE(access.name);
        // Time and log run on across the three accesses, so each one is measured by the difference
        // from here.
        const int startMs = i8042.ElapsedMs();
        const std::size_t statusReads = Reads(statusPort);
        access.access();
        EXPECT_EQ(i8042.ElapsedMs() - startMs, 600);
        // One read at the start and one after each of the 30 sleeps of 20 ms, which also make up
        // the 600 ms.
        EXPECT_EQ(Reads(statusPort) - statusReads, 31u);
        EXPECT_EQ(i8042.Log().back(), access.last);
    }
}

TEST_F(KBControllerTest, WaitForAckIsTrueOnlyForFA) {
    const struct {
        unsigned char reply;
        // 0xFE asks for a resend and 0xAF is 0xFA with its halves swapped; neither may pass for an
        // acknowledgement.
        bool acknowledged;
    } replies[] = {{0xFA, true}, {0xFE, false}, {0xAF, false}, {0x00, false}};
    for (const auto& reply : replies) {
        SCOPED_TRACE(static_cast<int>(reply.reply));
        // One byte is queued per call. A byte left unread would be taken for the answer in the
        // next round.
        i8042.QueueOutput({reply.reply});
        EXPECT_EQ(controller.WaitForACK(), reply.acknowledged);
    }
}

TEST_F(KBControllerTest, FlushReadsTheDataPortHundredTimesEightMsApart) {
    i8042.QueueOutput({0x1C, 0x9C});
    controller.FlushKeyboard();
    std::vector<Access> expected;
    for (int read = 0; read < 100; ++read) {
        expected.push_back(Access::Sleep(8));
        // Only two bytes are queued. Read 0 takes 0x1C and read 1 takes 0x9C; the 98 reads after
        // that find nothing new and see 0x9C again. No status read appears in between, so the
        // flush does not wait for the controller to be ready.
        expected.push_back(Access::In(dataPort, read == 0 ? 0x1C : 0x9C));
    }
    EXPECT_EQ(i8042.Log(), expected);
    EXPECT_EQ(i8042.ElapsedMs(), 800);
    // The typed bytes are gone.
    EXPECT_EQ(i8042.In(statusPort) & 0x01, 0);
}

// --- keyboard commands --------------------------------------------------------------------

struct ResetCase {
    const char* name;
    // One entry for each reset command, in the order they are sent; the bytes of an entry are the
    // replies to that command.
    std::vector<Bytes> answers;
    bool passed;
    // Number of 0xFF bytes written, the first attempt included, so three resends make four.
    int resetCommands;
    const char* text;
};
void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class KBControllerResetTest : public KBControllerTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(KBControllerResetTest, ResetsAndReports) {
    i8042.Answer(dataPort, 0xFF, GetParam().answers);
    bool passed = false;
    // The call runs inside the lambda so that its output is captured, and the result comes out
    // through the reference. This line must precede the check of passed.
    EXPECT_EQ(DebugTextOf([&] { passed = controller.Reset(); }), GetParam().text);
    EXPECT_EQ(passed, GetParam().passed);
    EXPECT_EQ(Written(dataPort), Repeated(GetParam().resetCommands, 0xFF));
}

// Only 0xFE leads to another attempt. A reply such as 0xEE ends the reset after one command, and
// so does an acknowledgement followed by 0xFC instead of the 0xAA that reports a passed self test.
const ResetCase resetCases[] = {
    {"Acknowledged", {{0xFA, 0xAA}}, true, 1, ""},
    {"OneResend", {{0xFE}, {0xFA, 0xAA}}, true, 2, ""},
    {"ThreeResends", {{0xFE}, {0xFE}, {0xFE}, {0xFA, 0xAA}}, true, 4, ""},
    // The fifth command would have been acknowledged; the bound is three resends.
    {"FourResends", {{0xFE}, {0xFE}, {0xFE}, {0xFE}, {0xFA, 0xAA}}, false, 4,
     "Keyboard reset failed, no ACK.\n"},
    {"ResendForever", {{0xFE}}, false, 4, "Keyboard reset failed, no ACK.\n"},
    {"NoPowerOnSelfTest", {{0xFA, 0xFC}}, false, 1, "Keyboard reset failed, no POR\n"},
    {"NoAcknowledge", {{0xEE, 0xAA}}, false, 1, "Keyboard reset failed, no ACK.\n"},
};
INSTANTIATE_TEST_SUITE_P(KBController, KBControllerResetTest, ::testing::ValuesIn(resetCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EchoCase {
    const char* name;
    Bytes answer;
    bool echoed;
    // Reads of the data port only; the status polls before them are not counted.
    std::size_t reads;
    const char* text;
};
void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.name; }

class KBControllerEchoTest : public KBControllerTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(KBControllerEchoTest, LooksForTheEchoInElevenReads) {
    i8042.Answer(dataPort, 0xEE, {GetParam().answer});
    bool echoed = false;
    EXPECT_EQ(DebugTextOf([&] { echoed = controller.InternalEcho(); }), GetParam().text);
    EXPECT_EQ(echoed, GetParam().echoed);
    // The echo command goes out once, however many replies have to be searched.
    EXPECT_EQ(Written(dataPort), std::vector<int>{0xEE});
    EXPECT_EQ(Reads(dataPort), GetParam().reads);
}

// Bytes before the echo are skipped. In EleventhByte, 0xFA and nine fillers take ten reads and
// 0xEE is the eleventh; one more filler in the next case pushes it out of reach. A silent keyboard
// costs the full eleven reads too.
const EchoCase echoCases[] = {
    {"FirstByte", {0xEE}, true, 1, ""},
    {"EleventhByte", {0xFA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE}, true, 11, ""},
    // A twelfth read would have found it.
    {"TwelfthByte", {0xFA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xEE}, false, 11, "Keyboard echo failed.\n"},
    {"Silent", {}, false, 11, "Keyboard echo failed.\n"},
};
INSTANTIATE_TEST_SUITE_P(KBController, KBControllerEchoTest, ::testing::ValuesIn(echoCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyboardIdCase {
    const char* name;
    Bytes answer;
    // True only when the second and third bytes are 0xAB and 0x83, in that order.
    bool mf2Untranslated;
};
void PrintTo(const KeyboardIdCase& c, std::ostream* out) { *out << c.name; }

class KBControllerReadIdTest : public KBControllerTest,
                               public ::testing::WithParamInterface<KeyboardIdCase> {};

TEST_P(KBControllerReadIdTest, ReadsAcknowledgeAndTwoIdBytes) {
    i8042.Answer(dataPort, 0xF2, {GetParam().answer});
    EXPECT_EQ(controller.ReadKeyboardID(), GetParam().mf2Untranslated);
    EXPECT_EQ(Written(dataPort), std::vector<int>{0xF2});
    // All three reads happen whatever the bytes are, even for a wrong ID or one that stops after
    // its first byte.
    EXPECT_EQ(Reads(dataPort), 3u);
}

const KeyboardIdCase keyboardIdCases[] = {
    {"MF2Untranslated", {0xFA, 0xAB, 0x83}, true},
    // The first byte is not looked at.
    {"FirstByteIgnored", {0x00, 0xAB, 0x83}, true},
    {"MF2Translated", {0xFA, 0xAB, 0x41}, false},
    {"BytesSwapped", {0xFA, 0x83, 0xAB}, false},
    {"OneIdByteOnly", {0xFA, 0xAB}, false},
};
INSTANTIATE_TEST_SUITE_P(KBController, KBControllerReadIdTest, ::testing::ValuesIn(keyboardIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- identification -----------------------------------------------------------------------

struct IdentifyCase {
    const char* name;
    Bytes answer;
    // 0 stands for no acknowledgement, 2 for the ID 0xAB followed by 0x41 or 0x43, and 3 for a
    // keyboard that acknowledged but sent another ID.
    int kind;
    std::size_t idReads;  // data port reads after the flush
    // One 20 ms sleep without an acknowledgement and two with one, whether or not the second ID
    // byte is then read.
    std::vector<int> sleepsAfterFlush;
    const char* text;
};
void PrintTo(const IdentifyCase& c, std::ostream* out) { *out << c.name; }

class KBControllerIdentifyTest : public KBControllerTest,
                                 public ::testing::WithParamInterface<IdentifyCase> {
protected:
    void SetUp() override {
        // Bits other than the one for IRQ1 are set here, so the tests can tell a mask that is
        // written whole from one that is changed bit by bit or put back.
        i8042.SetInterruptMask(0xB8);
        // A key typed before: the flush must take it away.
        i8042.QueueOutput({0x1C});
    }

    // IRQ1 masked first, then 100 flush reads 8 ms apart, then the ID command.
    void ExpectMaskedFlushThenIdCommand() const {
        const std::vector<Access>& log = i8042.Log();
        // Entry 0 is the mask write, entries 1 to 200 are the flush in pairs of sleep and read,
        // 201 is the status poll and 202 the command, so at least 203 entries are needed before
        // indexing. A failed ASSERT leaves only this function, not the calling test.
        ASSERT_GE(log.size(), 203u);
        EXPECT_EQ(log[0], Access::Out(picMaskPort, 0x02));
        for (std::size_t read = 0; read < 100; ++read) {
            EXPECT_EQ(log[1 + 2 * read], Access::Sleep(8));
            // Kind and port are compared without the value, since what a flush read returns
            // depends on the bytes waiting at that moment.
            EXPECT_EQ(log[2 + 2 * read].kind, Kind::In);
            EXPECT_EQ(log[2 + 2 * read].port, dataPort);
        }
        EXPECT_EQ(log[201].port, statusPort);
        EXPECT_EQ(log[202], Access::Out(dataPort, 0xF2));
    }
};

TEST_P(KBControllerIdentifyTest, IdentifiesWithIrq1MaskedMeanwhile) {
    const IdentifyCase& identify = GetParam();
    i8042.Answer(dataPort, 0xF2, {identify.answer});
    // No expected kind is negative, so a result that was never assigned cannot pass.
    int kind = -1;
    EXPECT_EQ(DebugTextOf([&] { kind = controller.IdentifyKeyboard(); }), identify.text);
    EXPECT_EQ(kind, identify.kind);

    ExpectMaskedFlushThenIdCommand();
    EXPECT_EQ(Written(picMaskPort), (std::vector<int>{0x02, 0x00}));
    // The release must be the very last access, so that no reply is read once the interrupt is let
    // through again.
    EXPECT_EQ(i8042.Log().back(), Access::Out(picMaskPort, 0x00));
    EXPECT_EQ(i8042.InterruptMask(), 0x00);
    EXPECT_EQ(Written(dataPort), std::vector<int>{0xF2});
    // For MF2Id41 this is 103: the flush, the acknowledgement and two ID bytes. Without an
    // acknowledgement it is 101.
    EXPECT_EQ(Reads(dataPort), 100 + identify.idReads);
    std::vector<int> sleeps = Repeated(100, 8);
    sleeps.insert(sleeps.end(), identify.sleepsAfterFlush.begin(), identify.sleepsAfterFlush.end());
    EXPECT_EQ(i8042.Values(Kind::Sleep), sleeps);
}

// An ID that does not begin with 0xAB is settled after two reads. A wrong reply and silence are
// treated alike, with the same result and the same message.
const IdentifyCase identifyCases[] = {
    {"MF2Id41", {0xFA, 0xAB, 0x41}, 2, 3, {20, 20}, "Received ACK\n"},
    {"MF2Id43", {0xFA, 0xAB, 0x43}, 2, 3, {20, 20}, "Received ACK\n"},
    {"MF2Untranslated", {0xFA, 0xAB, 0x83}, 3, 3, {20, 20}, "Received ACK\n"},
    // The second ID byte is not read.
    {"FirstIdByteNotAB", {0xFA, 0x83, 0x41}, 3, 2, {20, 20}, "Received ACK\n"},
    {"NoAcknowledge", {0xFE}, 0, 1, {20}, "WaitForACK failed.\n"},
    {"Silent", {}, 0, 1, {20}, "WaitForACK failed.\n"},
};
INSTANTIATE_TEST_SUITE_P(KBController, KBControllerIdentifyTest, ::testing::ValuesIn(identifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailingIdentifyCase {
    const char* name;
    // Number of data port reads that still succeed. The flush uses up 100, so 0 fails its first
    // read, 100 the read of the acknowledgement, and 101 and 102 those of the ID bytes.
    int dataReadsBeforeFailure;
};
void PrintTo(const FailingIdentifyCase& c, std::ostream* out) { *out << c.name; }

class KBControllerFailingIdentifyTest : public KBControllerTest,
                                        public ::testing::WithParamInterface<FailingIdentifyCase> {};

TEST_P(KBControllerFailingIdentifyTest, PortFailureGivesUnknownKeyboardAndReleasesIrq1) {
    i8042.Answer(dataPort, 0xF2, {{0xFA, 0xAB, 0x41}});
    i8042.FailReadsOf(dataPort, GetParam().dataReadsBeforeFailure);
    // The prepared answer would give 2, so a result of 3 shows that the failure decided it, and
    // that it does not escape as an exception.
    EXPECT_EQ(controller.IdentifyKeyboard(), 3);
    // The release must follow at whichever read the failure comes, or the keyboard's interrupt
    // would stay masked.
    EXPECT_EQ(Written(picMaskPort), (std::vector<int>{0x02, 0x00}));
    EXPECT_EQ(i8042.InterruptMask(), 0x00);
}

const FailingIdentifyCase failingIdentifyCases[] = {
    {"DuringFlush", 0}, {"AtAcknowledge", 100}, {"AtFirstIdByte", 101}, {"AtSecondIdByte", 102}};
INSTANTIATE_TEST_SUITE_P(KBController, KBControllerFailingIdentifyTest,
                         ::testing::ValuesIn(failingIdentifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- controller commands ------------------------------------------------------------------

TEST_F(KBControllerTest, SelfTestPassesOnlyOn55) {
    const struct {
        unsigned char reply;
        bool passed;
        const char* text;
    } replies[] = {{0x55, true, "Keyboard self test [PASSED]. \n"},
                   {0x00, false, "Keyboard failed self test.\n"},
                   {0xFC, false, "Keyboard failed self test.\n"}};
    for (const auto& reply : replies) {
        SCOPED_TRACE(static_cast<int>(reply.reply));
        // Answers are prepared for the command port this time, since 0xAA is a command to the
        // controller and not to the keyboard.
        i8042.Answer(statusPort, 0xAA, {{reply.reply}});
        const std::size_t start = i8042.Log().size();
        // Starts as the opposite of what is expected, so the check below fails if the call never
        // assigns it.
        bool passed = !reply.passed;
        EXPECT_EQ(DebugTextOf([&] { passed = controller.KeyboardSelfTest(); }), reply.text);
        EXPECT_EQ(passed, reply.passed);
        EXPECT_EQ(WritesSince(start), std::vector<Access>{Access::Out(statusPort, 0xAA)});
    }
}

TEST_F(KBControllerTest, InterfaceTestNamesTheStuckLine) {
    const struct {
        unsigned char reply;
        const char* text;
    } replies[] = {
        {0, ""},
        {1, "Keyboard interface failed self test: \nkeyboard clock line is stuck low.\n"},
        {2, "Keyboard interface failed self test: \nkeyboard clock line is stuck high.\n"},
        {3, "Keyboard interface failed self test: \nkeyboard data line is stuck low.\n"},
        {4, "Keyboard interface failed self test: \nkeyboard data line is stuck high.\n"},
        {5, "Keyboard interface failed self test: \nunknown error.\n"},
        {0xFF, "Keyboard interface failed self test: \nunknown error.\n"},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(static_cast<int>(reply.reply));
        i8042.Answer(statusPort, 0xAB, {{reply.reply}});
        const std::size_t start = i8042.Log().size();
        bool passed = reply.reply != 0;
        EXPECT_EQ(DebugTextOf([&] { passed = controller.KeyboardInterfaceTest(); }), reply.text);
        EXPECT_EQ(passed, reply.reply == 0);
        EXPECT_EQ(WritesSince(start), std::vector<Access>{Access::Out(statusPort, 0xAB)});
    }
}

TEST_F(KBControllerTest, CommandByteAndEnableCommands) {
    const struct {
        const char* name;
        std::function<void()> command;
        std::vector<Access> writes;
    } commands[] = {
        {"EnableKeyboardInterrupt", [&] { controller.EnableKeyboardInterrupt(); },
         {Access::Out(statusPort, 0x60), Access::Out(dataPort, 0x05)}},
        {"DisableKeyboardInterrupt", [&] { controller.DisableKeyboardInterrupt(); },
         {Access::Out(statusPort, 0x60), Access::Out(dataPort, 0x04)}},
        {"EnableKeyboard", [&] { controller.EnableKeyboard(); }, {Access::Out(statusPort, 0xAE)}},
        {"KeyboardInterfaceEnable", [&] { controller.KeyboardInterfaceEnable(); },
         {Access::Out(statusPort, 0xAE)}},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        const std::size_t start = i8042.Log().size();
        command.command();
        EXPECT_EQ(WritesSince(start), command.writes);
    }
}

TEST_F(KBControllerTest, InterruptCommandBytesReachTheController) {
    controller.EnableKeyboardInterrupt();
    // Looks at the state the simulation has reached rather than at the writes, so the command and
    // its data byte must have been taken as a pair.
    EXPECT_EQ(i8042.CommandByte(), 0x05);
    controller.DisableKeyboardInterrupt();
    EXPECT_EQ(i8042.CommandByte(), 0x04);
}

TEST_F(KBControllerTest, OutputPortIsWrittenAndReadBack) {
    controller.SetInternalOutputPort(0xDF);
    EXPECT_EQ(i8042.OutputPort(), 0xDF);
    EXPECT_EQ(controller.ReadInternalOutputPort(), 0xDF);
    // 0xD1 announces a data byte for the output port; 0xD0 asks for its value, which comes back as
    // a read and so is not in this list.
    const std::vector<Access> writes{Access::Out(statusPort, 0xD1), Access::Out(dataPort, 0xDF),
                                     Access::Out(statusPort, 0xD0)};
    // Starting from 0 takes in the controller's construction as well, which must not have written
    // to a port.
    EXPECT_EQ(WritesSince(0), writes);
}

TEST_F(KBControllerTest, Irq1OperationsWriteTheWholeMask) {
    // 0xB9 has bit 1 clear and other bits set. Locking gives exactly 0x02 and releasing 0x00, so
    // the other bits are lost and do not come back.
    i8042.SetInterruptMask(0xB9);
    controller.LockIRQ1();
    EXPECT_EQ(i8042.InterruptMask(), 0x02);
    controller.ReleaseIRQ1();
    EXPECT_EQ(i8042.InterruptMask(), 0x00);
    // The old mask is never read.
    const std::vector<Access> accesses{Access::Out(picMaskPort, 0x02), Access::Out(picMaskPort, 0x00)};
    EXPECT_EQ(i8042.Log(), accesses);
}

// --- console LEDs -------------------------------------------------------------------------

// The LED operations never touch a port; the simulated ports are there to prove it.
class KBControllerConsoleTest : public ::testing::Test {
protected:
    // Runs after each test of this fixture and of those derived from it, so a new LED test gets
    // the check without asking for it.
    void TearDown() override { EXPECT_TRUE(i8042.Log().empty()); }

    // The LED state that a console opened by a test starts with. The fixture holds no controller,
    // because the tests make their own to decide when it opens and closes.
    SimulatedConsole console{0x02};
    SimulatedI8042 i8042;
};

TEST_F(KBControllerConsoleTest, DefaultConstructorOpensTheSystemConsoleForItsLifetime) {
    {
        KBController controller;
        EXPECT_GE(controller.Descriptor(), 0);
        // The path stays empty for the default console, although the log shows that /dev/console
        // was opened.
        EXPECT_EQ(controller.DevicePath(), "");
        EXPECT_EQ(console.Calls(), std::vector<std::string>{"open /dev/console"});
    }
    // The close may appear only now that the inner scope has ended and destroyed the controller.
    EXPECT_EQ(console.Calls(), (std::vector<std::string>{"open /dev/console", "close"}));
}

TEST_F(KBControllerConsoleTest, PathConstructorOpensThatConsole) {
    {
        KBController controller("/sim/console-tty3");
        EXPECT_EQ(controller.DevicePath(), "/sim/console-tty3");
        EXPECT_EQ(controller.GetLEDs(), 0x02);
    }
    EXPECT_EQ(console.Calls(),
              (std::vector<std::string>{"open /sim/console-tty3", "KDGETLED -> 2", "close"}));
}

TEST_F(KBControllerConsoleTest, SetLEDsPassesOnlyTheThreeLedBits) {
    KBController controller;
    const struct {
        unsigned char leds;
        int shown;
    } settings[] = {{0xFF, 7}, {0x05, 5}, {0x08, 0}, {0xF2, 2}, {0x00, 0}};
    for (const auto& setting : settings) {
        SCOPED_TRACE(static_cast<int>(setting.leds));
        EXPECT_EQ(controller.SetLEDs(setting.leds), 0);
        EXPECT_EQ(console.Calls().back(), "KDSETLED " + std::to_string(setting.shown));
        EXPECT_EQ(controller.GetLEDs(), setting.shown);
    }
}

TEST_F(KBControllerConsoleTest, LedsAreSwitchedAndTheSavedStateRestored) {
    {
        KBController controller;
        const unsigned char saved = controller.GetLEDs();
        controller.TurnOnKeyboardLEDs();
        controller.TurnOffKeyboardLEDs();
        controller.SetLEDs(saved);
        EXPECT_EQ(controller.GetLEDs(), 0x02);
    }
    // The two switches show up as 7 and 0, all LEDs on and all off; the saved 2 is then written
    // and read back before the close.
    const std::vector<std::string> calls{"open /dev/console", "KDGETLED -> 2", "KDSETLED 7", "KDSETLED 0",
                                         "KDSETLED 2", "KDGETLED -> 2", "close"};
    EXPECT_EQ(console.Calls(), calls);
    const std::vector<long long> timestamps = console.TimestampsMs();
    EXPECT_TRUE(std::is_sorted(timestamps.begin(), timestamps.end()));
}

TEST_F(KBControllerConsoleTest, EachConsoleStartsWithTheLedsSetWhenItWasOpened) {
    console.SetInitialLeds(0x05);
    KBController first;
    // Changes only consoles opened from now on; the first one keeps its 0x05.
    console.SetInitialLeds(0x03);
    KBController second;
    EXPECT_EQ(first.GetLEDs(), 0x05);
    EXPECT_EQ(second.GetLEDs(), 0x03);
}

TEST_F(KBControllerConsoleTest, UnopenableConsoleMakesLedOperationsHarmless) {
    const struct {
        const char* path;
        std::vector<std::string> calls;
    } consoles[] = {
        {"/sim/console-missing", {"open /sim/console-missing -> ENOENT"}},
        // Not a simulated path: the real open fails.
        {"/nonexistent-kestrin-dir/console", {}},
    };
    for (const auto& unopenable : consoles) {
        SCOPED_TRACE(unopenable.path);
        // The call log runs on over both rounds, so each round compares only what was added after
        // this point.
        const std::size_t before = console.Calls().size();
        {
            KBController controller(unopenable.path);
            // A failed open does not throw. The object stays usable: reading gives 0, setting
            // gives -1, and the two switches return without doing anything.
            EXPECT_EQ(controller.Descriptor(), -1);
            EXPECT_EQ(controller.GetLEDs(), 0);
            EXPECT_EQ(controller.SetLEDs(0x07), -1);
            controller.TurnOnKeyboardLEDs();
            controller.TurnOffKeyboardLEDs();
        }
        // No ioctl or close on descriptor -1 either: the simulation would have logged it.
        const std::vector<std::string> calls = console.Calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()), unopenable.calls);
    }
}

// A console path that names something other than a character device (it may come from a
// state file): a FIFO there would block the open for as long as no writer comes, where no cancel
// reaches it. Each is refused like a console that cannot be opened, with a debug line.
class KBControllerNotAConsoleTest : public KBControllerConsoleTest {
protected:
    void SetUp() override {
        ASSERT_EQ(mkfifo((directory + "/fifo").c_str(), 0600), 0);
        std::ofstream(directory + "/regular") << "not a console";
        ASSERT_EQ(mkdir((directory + "/directory").c_str(), 0700), 0);
        // The link leads to the FIFO, so the refusal has to go by what a path resolves to.
        ASSERT_EQ(symlink((directory + "/fifo").c_str(), (directory + "/link-to-fifo").c_str()), 0);
    }

    // The defaults differ from the values a refused console gives, which are -1, 0 and -1, so an
    // outcome that was never filled in cannot pass for a refusal.
    struct Outcome {
        int descriptor = 0;
        unsigned char leds = 0xFF;
        int setResult = 0;
    };
    // The controller made and used on a thread of its own, so that an open that blocks fails
    // the test instead of hanging it: after the time is up a writer opens the FIFO, which
    // lets the open return.
    std::optional<Outcome> UseWithin(const std::string& path, std::chrono::seconds limit) {
        std::packaged_task<Outcome()> use([path] {
            KBController controller(path);
            // Braces evaluate from left to right, so the LEDs are read before they are set. The
            // controller is destroyed as the task returns, before the future becomes ready, so its
            // descriptor is closed by the time a caller counts them.
            return Outcome{controller.Descriptor(), controller.GetLEDs(), controller.SetLEDs(0x07)};
        });
        std::future<Outcome> outcome = use.get_future();
        std::thread user(std::move(use));
        const bool inTime = outcome.wait_for(limit) == std::future_status::ready;
        if (!inTime) {
            // Without O_NONBLOCK this open could block in its turn if no reader is waiting.
            // PlainOpen passes the flags on as they are.
            const int writer = PlainOpen((directory + "/fifo").c_str(), O_WRONLY | O_NONBLOCK);
            // The writer stays open until the task has finished and is closed only after that.
            outcome.wait();
            close(writer);
        }
        // Needed on both paths, since destroying a thread that is still joinable ends the process.
        user.join();
        // Goes by the time measured before the writer stepped in, so an open that had to be
        // released still counts as blocked.
        if (!inTime) return std::nullopt;
        return outcome.get();
    }

    // Must stay above directory, whose initializer asks it for the path.
    ScratchDirectory scratch{"not-console"};
    const std::string directory = scratch.Path().string();
};

std::size_t OpenDescriptors() {
    // The iterator holds a descriptor of its own while it counts. It is included each time, so
    // differences between two calls are still right.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(KBControllerNotAConsoleTest, IsRefusedPromptlyAndLeftClosed) {
    for (const char* name : {"fifo", "regular", "directory", "link-to-fifo"}) {
        SCOPED_TRACE(name);
        const std::string path = directory + "/" + name;
        const std::size_t openBefore = OpenDescriptors();
        std::optional<Outcome> outcome;
        // The refusal is printed on the helper thread, which UseWithin joins before the captured
        // text is read.
        const std::string debug = DebugTextOf([&] { outcome = UseWithin(path, std::chrono::seconds(20)); });
        // Ends the test here, because the lines below read through the optional.
        ASSERT_TRUE(outcome.has_value()) << "opening blocked";
        EXPECT_EQ(outcome->descriptor, -1);
        EXPECT_EQ(outcome->leds, 0);
        EXPECT_EQ(outcome->setResult, -1);
        EXPECT_EQ(OpenDescriptors(), openBefore) << "the refused descriptor is closed";
        EXPECT_NE(debug.find(path + " not opened: not a character device"), std::string::npos) << debug;
    }
    // These are real paths, so the simulation must have passed them on without logging anything.
    EXPECT_TRUE(console.Calls().empty());
}

// Any character device is kept, a console or not (its LED requests then simply fail).
TEST_F(KBControllerNotAConsoleTest, ACharacterDeviceIsKeptOpen) {
    const std::optional<Outcome> outcome = UseWithin("/dev/null", std::chrono::seconds(20));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_GE(outcome->descriptor, 0);
    // The request reaches the device and fails there, so SetLEDs returns -1 just as it does
    // without a descriptor.
    EXPECT_EQ(outcome->setResult, -1) << "/dev/null has no LEDs";
}

// --- the console simulation itself, which every unit test runs above ------------------------

// The controller keeps only character devices open; a simulated console must be one, as a
// real console is.
TEST(KBControllerConsoleSimulation, ASimulatedConsoleIsACharacterDevice) {
    SimulatedConsole console;
    const int fd = open("/sim/console", O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    // Preset to a value no LED state has, so that the 0 expected below must have been written by
    // the ioctl.
    unsigned char leds = 0xFF;
    EXPECT_EQ(ioctl(fd, 0x4B31 /* KDGETLED */, &leds), 0);
    EXPECT_EQ(leds, 0);
    EXPECT_EQ(close(fd), 0);
}

TEST(KBControllerConsoleSimulation, ConsolePathsAreRealUntilALogIsNamed) {
    std::string log;
    {
        // The scope ends the simulation before the path is tried; only the name of its log is
        // carried out.
        SimulatedConsole console;
        log = console.LogPath();
    }
    // The setting is back to what it was, so only a log named from outside could count.
    if (std::getenv("KESTRIN_SIM_CONSOLE_LOG") != nullptr) GTEST_SKIP() << "console simulated from outside";
    errno = 0;
    EXPECT_EQ(open("/sim/console-tty1", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    // The log file must be gone as well once its simulation has ended.
    EXPECT_NE(access(log.c_str(), F_OK), 0);
}

TEST(KBControllerConsoleSimulation, OtherFilesPassThroughWithTheirMode) {
    SimulatedConsole console;
    const ScratchDirectory directory("passthrough");
    // With the umask at 0 the mode of a new file is exactly the one passed. It belongs to the
    // whole process and is therefore put back at the end.
    const mode_t savedUmask = umask(0);
    const struct {
        const char* name;
        int (*open)(const char*, int, ...);
        mode_t mode;
    } opens[] = {{"open", &PlainOpen, 0640}, {"open64", &open64, 0604}};
    for (const auto& opener : opens) {
        SCOPED_TRACE(opener.name);
        const std::string path = (directory.Path() / opener.name).string();
        // The mode is a variadic argument that open reads only when it may create a file. O_EXCL
        // makes sure the file is new, so its mode comes from this call.
        const int fd = opener.open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, opener.mode);
        ASSERT_GE(fd, 0);
        struct stat status {};
        ASSERT_EQ(fstat(fd, &status), 0);
        EXPECT_EQ(status.st_mode & 0777, opener.mode);
        EXPECT_EQ(close(fd), 0);
        unlink(path.c_str());
    }
    umask(savedUmask);
    EXPECT_TRUE(console.Calls().empty());
}

TEST(KBControllerConsoleSimulation, OtherDescriptorsPassThroughToTheRealIoctl) {
    SimulatedConsole console;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "abc", 3), 3);
    int waiting = 0;
    // FIONREAD stores the number of unread bytes through the pointer, so the right count shows
    // that request and argument both arrived unchanged.
    EXPECT_EQ(ioctl(pipeEnds[0], FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_TRUE(console.Calls().empty());
}

TEST(KBControllerConsoleSimulation, OtherRequestsOnASimulatedConsoleFail) {
    SimulatedConsole console;
    const int fd = open("/sim/console", O_RDONLY);
    ASSERT_GE(fd, 0);
    termios settings{};
    // Cleared before each request, so that the value checked afterwards was set by that request.
    errno = 0;
    EXPECT_EQ(ioctl(fd, TCGETS, &settings), -1);
    EXPECT_EQ(errno, ENOTTY);
    errno = 0;
    // 0x08 lies outside the three LED bits, so the simulation rejects it. KBController masks the
    // value first, which is why its own tests never see this error.
    EXPECT_EQ(ioctl(fd, 0x4B32 /* KDSETLED */, 0x08UL), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(close(fd), 0);
    const std::vector<std::string> calls{"open /sim/console", "ioctl 0x5401 -> ENOTTY", "KDSETLED 8 -> EINVAL",
                                         "close"};
    EXPECT_EQ(console.Calls(), calls);
}

}  // namespace
