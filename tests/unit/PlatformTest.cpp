#include "common/Platform.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <bit>
#include <string>
#include <thread>

#include "common/XmlObject.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

struct SettingCase {
    const char* variable;
    bool (*query)();
};

class ModeSettingTest : public ::testing::TestWithParam<SettingCase> {};

// One test walks through unset, "1", other texts, "1" again and unset, so a query that remembered
// its first answer would fail. "01" and "1 " would both parse as the number 1, so they show that
// the text must match exactly.
TEST_P(ModeSettingTest, TrueExactlyWhenTheSettingIsOneAtTheTimeOfTheCall) {
    ScopedEnvironmentVariable setting(GetParam().variable, nullptr);
    EXPECT_FALSE(GetParam().query());
    setting.Set("1");
    EXPECT_TRUE(GetParam().query());
    for (const char* other : {"true", "0", "", "01", "1 ", "yes", "TRUE"}) {
        setting.Set(other);
        EXPECT_FALSE(GetParam().query()) << GetParam().variable << "=\"" << other << '"';
    }
    setting.Set("1");
    EXPECT_TRUE(GetParam().query());
    setting.Set(nullptr);
    EXPECT_FALSE(GetParam().query());
}

INSTANTIATE_TEST_SUITE_P(Settings, ModeSettingTest,
                         ::testing::Values(SettingCase{"KELVODIAGSFACTORY", &dvmIsFactory},
                                           SettingCase{"KELVODIAGSCD", &dvmIsDiagsCD},
                                           SettingCase{"KELVODIAGSREMOTE", &dvmIsRunningHARL_RemoteTerminal}));

TEST(ModeSettings, AreIndependentOfEachOther) {
    ScopedEnvironmentVariable factory("KELVODIAGSFACTORY", "1");
    ScopedEnvironmentVariable cd("KELVODIAGSCD", nullptr);
    ScopedEnvironmentVariable remote("KELVODIAGSREMOTE", "true");
    EXPECT_TRUE(dvmIsFactory());
    EXPECT_FALSE(dvmIsDiagsCD());
    EXPECT_FALSE(dvmIsRunningHARL_RemoteTerminal());
}

// The fallback of -1 can neither equal a processor count nor pass the check for a total above 0.
// Text that doesn't start with a number makes std::stol throw, which fails the test.
long NumberAttribute(const XmlObject& element, const char* attribute) {
    return std::stol(element.GetAttributeValue(attribute, "-1"));
}

TEST(HardwareResources, DescribeThisMachineInWellFormedXml) {
    const XmlObject resources(dvmGetHWResourceInfo());
    EXPECT_EQ(resources.name, "hwResources");

    const XmlObject* processors = resources.FindFirstMatch("processors", "");
    ASSERT_NE(processors, nullptr);
    EXPECT_EQ(NumberAttribute(*processors, "online"), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GE(NumberAttribute(*processors, "configured"), NumberAttribute(*processors, "online"));

    const XmlObject* memory = resources.FindFirstMatch("memory", "");
    ASSERT_NE(memory, nullptr);
    EXPECT_GT(NumberAttribute(*memory, "totalKiB"), 0);
    EXPECT_LE(NumberAttribute(*memory, "availableKiB"), NumberAttribute(*memory, "totalKiB"));

    // The description is of processors and memory only: nothing consults the input devices,
    // and a machine may list thousands of them.
    EXPECT_EQ(resources.FindFirstMatch("inputDevices", ""), nullptr);
    EXPECT_EQ(resources.children.size(), 2u);
}

// Memory is left out of the comparison because the available amount can change between two calls.
TEST(HardwareResources, ProcessorsAreDescribedAlikeAtEveryCall) {
    const XmlObject first(dvmGetHWResourceInfo());
    const XmlObject second(dvmGetHWResourceInfo());
    ASSERT_NE(first.FindFirstMatch("processors", ""), nullptr);
    EXPECT_EQ(first.FindFirstMatch("processors", "")->GetXmlString(), second.FindFirstMatch("processors", "")->GetXmlString());
}

// Folds the calling thread's processor set into 64 bits, bit n for processor n: processors 0 and 2
// give 5. Processors from 64 up are dropped, and a failed call gives 0.
std::uint64_t ThreadAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    std::uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= std::uint64_t{1} << cpu;
    return mask;
}

// Puts the calling thread's processors back as they were before the test.
class AffinityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared first so that, if the read fails, TearDown passes an empty set, which the kernel
        // refuses, leaving the thread unchanged.
        CPU_ZERO(&saved);
        ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    }
    void TearDown() override { sched_setaffinity(0, sizeof saved, &saved); }
    cpu_set_t saved;
};

TEST_F(AffinityTest, AvailableMaskHoldsTheProcessorsOfThisThread) {
    const std::uint64_t available = dvmGetCpuAvailMask();
    ASSERT_NE(available, 0u);
    // A subset check: the available mask may hold more processors than this thread is bound to,
    // but must not lack one of them.
    EXPECT_EQ(available & ThreadAffinity(), ThreadAffinity());
    const int cpu = dvmGetCurrentCPU();
    ASSERT_GE(cpu, 0);
    // Shifting a 64-bit value by 64 or more is undefined, so higher processors are not looked up
    // in the mask.
    if (cpu < 64) {
        EXPECT_NE(available & (std::uint64_t{1} << cpu), 0u);
    }
}

TEST_F(AffinityTest, BindsTheCallingThreadAndBack) {
    const std::uint64_t available = dvmGetCpuAvailMask();
    // Adding 1 to the complement negates the mask, and the AND keeps just its lowest set bit: 12
    // (binary 1100) gives 4, whose two trailing zeros name processor 2.
    const std::uint64_t lowest = available & (~available + 1);
    ASSERT_TRUE(dvmSetTaskAffinity(lowest));
    EXPECT_EQ(ThreadAffinity(), lowest);
    EXPECT_EQ(dvmGetCurrentCPU(), std::countr_zero(lowest));
    ASSERT_TRUE(dvmSetTaskAffinity(available));
    EXPECT_EQ(ThreadAffinity(), available);
}

// What the process may use does not depend on how its threads are bound, the main thread among
// them, and asking changes no thread's set.
TEST_F(AffinityTest, AvailableMaskIsTheProcessSetWhateverItsThreadsAreBoundTo) {
    ASSERT_EQ(gettid(), getpid()) << "runs on the process's main thread";
    const std::uint64_t all = dvmGetCpuAvailMask();
    EXPECT_EQ(all & ThreadAffinity(), ThreadAffinity());
    if (std::popcount(all) < 2) GTEST_SKIP() << "needs at least two processors to narrow the threads";
    const std::uint64_t lowest = all & (~all + 1);
    ASSERT_TRUE(dvmSetTaskAffinity(lowest));
    EXPECT_EQ(dvmGetCpuAvailMask(), all);
    EXPECT_EQ(ThreadAffinity(), lowest) << "asking left the thread as it was";
    std::uint64_t seenByNarrowedThread = 0;
    std::uint64_t narrowedThreadAfter = 0;
    std::thread([&] {
        dvmSetTaskAffinity(all & ~lowest);
        seenByNarrowedThread = dvmGetCpuAvailMask();
        narrowedThreadAfter = ThreadAffinity();
    }).join();
    EXPECT_EQ(seenByNarrowedThread, all);
    EXPECT_EQ(narrowedThreadAfter, all & ~lowest);
}

TEST_F(AffinityTest, RefusedMasksLeaveTheThreadAsItWas) {
    const std::uint64_t before = ThreadAffinity();
    EXPECT_FALSE(dvmSetTaskAffinity(0));
    EXPECT_EQ(ThreadAffinity(), before);
    // Bit 63 names a processor that doesn't exist only when fewer than 64 are configured. The
    // empty mask is tested before this skip, so that check runs on every machine.
    if (sysconf(_SC_NPROCESSORS_CONF) >= 64) GTEST_SKIP() << "every bit of the mask names a processor";
    EXPECT_FALSE(dvmSetTaskAffinity(std::uint64_t{1} << 63));
    EXPECT_EQ(ThreadAffinity(), before);
}

}  // namespace
