/*
 * Runs the port functions against simulated register banks that log each access, then compares the
 * logs with the expected traffic. The fixture installs one bank before each test and uninstalls it
 * afterwards. Two tests add a second bank to show that accesses follow the backend installed at
 * that moment, even while other threads are writing.
 */
#include "common/PortIo.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/PortBackend.h"

namespace {

struct Access {
    bool write;
    unsigned short port;
    unsigned char value;
    bool operator==(const Access&) const = default;
};

// A bank of 8-bit registers that records every access; unwritten registers read as an idle bus.
class SimulatedPorts : public PortBackend {
public:
    unsigned char In(unsigned short port) override {
        // The swap test calls in from several threads at once, so the registers and the log change
        // together under one lock.
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = registers.find(port);
        // Looking up with find keeps a read from creating a register holding 0, which would hide
        // the idle value 0xFF on the next read.
        const unsigned char value = found != registers.end() ? found->second : 0xFF;
        accesses.push_back({false, port, value});
        return value;
    }
    void Out(unsigned short port, unsigned char value) override {
        std::lock_guard<std::mutex> lock(mutex);
        registers[port] = value;
        accesses.push_back({true, port, value});
    }
    std::vector<Access> Accesses() {
        std::lock_guard<std::mutex> lock(mutex);
        return accesses;
    }

private:
    std::mutex mutex;
    std::map<unsigned short, unsigned char> registers;
    std::vector<Access> accesses;
};

// Every test installs a simulated backend before its first access: these tests never reach the
// machine's real ports.
class PortIoTest : public ::testing::Test {
protected:
    void SetUp() override { SetPortBackend(&device); }
    // Runs before the fixture's members are destroyed, so the installed pointer never outlives the
    // device.
    void TearDown() override { SetPortBackend(nullptr); }
    SimulatedPorts device;
};

TEST_F(PortIoTest, ReadsAndWritesGoToTheInstalledBackend) {
    EXPECT_EQ(dvmIoportinb(0x64), 0xFF);
    dvmIoportoutb(0x64, 0xED);
    dvmIoportoutb(0x60, 0x07);
    EXPECT_EQ(dvmIoportinb(0x64), 0xED);
    EXPECT_EQ(dvmIoportinb(0x60), 0x07);
    EXPECT_EQ(dvmIoportinb(0xFFFF), 0xFF);
    const std::vector<Access> expected = {{false, 0x64, 0xFF}, {true, 0x64, 0xED}, {true, 0x60, 0x07},
                                          {false, 0x64, 0xED}, {false, 0x60, 0x07}, {false, 0xFFFF, 0xFF}};
    EXPECT_EQ(device.Accesses(), expected);
}

TEST_F(PortIoTest, LaterAccessesGoToANewlyInstalledBackend) {
    dvmIoportoutb(0x60, 0x01);
    SimulatedPorts other;
    SetPortBackend(&other);
    dvmIoportoutb(0x60, 0x02);
    EXPECT_EQ(dvmIoportinb(0x60), 0x02);
    EXPECT_EQ(device.Accesses(), (std::vector<Access>{{true, 0x60, 0x01}}));
    EXPECT_EQ(other.Accesses(), (std::vector<Access>{{true, 0x60, 0x02}, {false, 0x60, 0x02}}));
    // The second bank is local to this test, so it must be uninstalled before it goes out of
    // scope. The read then shows that the first bank kept its own 0x01.
    SetPortBackend(&device);
    EXPECT_EQ(dvmIoportinb(0x60), 0x01);
}

TEST_F(PortIoTest, BackendCanBeSwappedWhileOtherThreadsAccessPorts) {
    SimulatedPorts other;
    constexpr int accessesPerThread = 2000;
    std::vector<std::thread> workers;
    for (unsigned short port = 0x60; port < 0x64; ++port)
        workers.emplace_back([port] {
            for (int i = 0; i < accessesPerThread; ++i) dvmIoportoutb(port, static_cast<unsigned char>(i));
        });
    for (int i = 0; i < 100; ++i) SetPortBackend(i % 2 ? &device : &other);
    for (std::thread& worker : workers) worker.join();
    // Each write must land in exactly one bank, whichever was installed: 4 threads of 2000 writes
    // give 8000 in total. The last swap, at i = 99, leaves the fixture's device installed.
    EXPECT_EQ(device.Accesses().size() + other.Accesses().size(), 4u * accessesPerThread);
}

}  // namespace
