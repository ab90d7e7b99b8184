// Keyboard discovery on kernel texts of real machines: the one keyboard device it creates, its
// debug lines, and how it copes with lists that are not kernel texts at all.

#include "keyboard/KeyboardDiscovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/DebugOutput.h"
#include "common/Translator.h"
#include "component/kbTestComponent.h"
#include "keyboard/kbDevice.h"
#include "support/CapturedStream.h"
#include "support/FileText.h"
#include "support/Occurrences.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const fs::path fixtures = fs::path(KESTRIN_TEST_FIXTURES) / "machines";

const char* const usbDescription = "USB Keyboard";
const char* const ps2Description = "PS/2 Keyboard";
// The type of a PS/2 keyboard when the model file gives no text; a USB keyboard falls back to its
// description instead.
const char* const ps2DefaultType = "(101- or 102-key)IBM enhanced/compatible";

// One block of the kernel's input-device list for a USB keyboard.
const std::string usbKeyboardBlock =
    "I: Bus=0003 Vendor=413c Product=2113 Version=0110\n"
    "N: Name=\"Dell KB216 Wired Keyboard\"\n"
    "P: Phys=usb-0000:00:14.0-1/input0\n"
    "H: Handlers=kbd event3 leds \n"
    "\n";

class KeyboardDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing of this machine is read unless a test says so.
        paths.inputDevices = (directory / "no-input-devices").string();
        paths.usbDevices = (directory / "no-usb-devices").string();
        paths.modelDescription = (directory / "no-model").string();
        // Changing the member alone has no effect on discovery; the paths count only once they are
        // handed over here.
        SetDiscoveryPaths(paths);
    }
    // The paths, the debug switch and the translator outlive a test object, so each is put back
    // for the next test. The devices still in the set are deleted here, and a test that ends early
    // needs no cleanup of its own for them.
    void TearDown() override {
        ResetDiscoveryPaths();
        EnableDebugOutput(false);
        TranslatorInitialize("", false);
        ClearDevices();
    }

    // The temporary stream is destroyed at the end of its statement, so the file is closed and
    // complete on return. An existing file of that name is replaced, and binary mode writes the
    // bytes unchanged.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = directory / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void UseInputList(const fs::path& path) { Use(&DiscoveryPaths::inputDevices, path); }
    void UseUsbList(const fs::path& path) { Use(&DiscoveryPaths::usbDevices, path); }
    void UseModel(const fs::path& path) { Use(&DiscoveryPaths::modelDescription, path); }
    void UseModelText(const std::string& text) { UseModel(Write("kbmodel_desc.txt", text)); }
    // The USB device list, with the input-device list missing.
    void UseOnlyUsbList(const fs::path& path) {
        // A readable input-device list would be used in preference to the USB list, so a path set
        // by an earlier step has to be taken back.
        UseInputList(directory / "no-input-devices");
        UseUsbList(path);
    }
    // The set holds raw pointers, so emptying it without the delete would leak the devices. A
    // reference obtained from Discover is invalid afterwards.
    void ClearDevices() {
        for (Device* device : devices) delete device;
        devices.clear();
    }

    // Runs discovery and returns the one keyboard it must have created.
    const kbDevice& Discover() {
        // An empty return text is what a successful run gives. The set must be empty before the
        // call, so tests that discover repeatedly call ClearDevices between the runs.
        EXPECT_EQ(KeyboardId(devices), "");
        // Throwing ends the test at once. An EXPECT would carry on without a device to return a
        // reference to, and ASSERT cannot be used in a function with a return value.
        if (devices.size() != 1) throw std::runtime_error("not exactly one device");
        const auto* keyboard = dynamic_cast<const kbDevice*>(*devices.begin());
        if (keyboard == nullptr) throw std::runtime_error("not a keyboard device");
        return *keyboard;
    }
    // Runs discovery with debug output on and returns the debug lines.
    std::string DiscoverWithDebugLines() {
        // The debug lines go to standard error, hence descriptor 2. Only the run itself lies
        // between the start of the capture and the switching off.
        EnableDebugOutput(true);
        CapturedStream debug(2);
        Discover();
        EnableDebugOutput(false);
        return debug.Text();
    }

    // directory is initialised from scratch, and members are initialised in the order of their
    // declaration, so scratch has to stay in front.
    ScratchDirectory scratch{"discovery"};
    const fs::path directory = scratch.Path();
    DiscoveryPaths paths;
    DeviceSet devices;

private:
    // The pointer to member selects the path to change. The whole structure is then handed over
    // again, so the paths chosen before remain in force.
    void Use(std::string DiscoveryPaths::*member, const fs::path& path) {
        paths.*member = path.string();
        SetDiscoveryPaths(paths);
    }
};

// The kernel texts of the machines under tests/fixtures/machines.
struct MachineCase {
    const char* inputList;  // null: missing
    const char* usbList;    // null: missing
    const char* description;
    unsigned passes;  // records read: the blocks of the list that is read
    // Matches counted while reading, which is not the number of devices: a list with two USB
    // keyboards counts 2 and still creates one device.
    unsigned keyboardsCounted;
};

// GoogleTest finds this function through the parameter's namespace and uses it to name the machine
// in a failure; without it the structure would be printed as raw bytes.
void PrintTo(const MachineCase& machine, std::ostream* out) {
    *out << (machine.inputList ? machine.inputList : "-") << " / " << (machine.usbList ? machine.usbList : "-");
}

class KeyboardDiscoveryMachineTest : public KeyboardDiscoveryTest,
                                     public ::testing::WithParamInterface<MachineCase> {};

TEST_P(KeyboardDiscoveryMachineTest, CreatesOneKeyboardOfTheKindTheListShows) {
    const MachineCase& machine = GetParam();
    // A null list leaves the path from SetUp in place, which names a file that does not exist.
    if (machine.inputList) UseInputList(fixtures / machine.inputList);
    if (machine.usbList) UseUsbList(fixtures / machine.usbList);
    const std::string debugLines = DiscoverWithDebugLines();

    // The unchecked cast is enough here, because Discover has already established that the set
    // holds exactly one kbDevice.
    const kbDevice& keyboard = *static_cast<const kbDevice*>(*devices.begin());
    const bool usb = std::string(machine.description) == usbDescription;
    EXPECT_EQ(keyboard.name, "keyboard");
    EXPECT_EQ(keyboard.caption, "Keyboard");
    EXPECT_EQ(keyboard.description, machine.description);
    // No model file exists in these cases, so the type is the fallback for the kind of keyboard.
    EXPECT_EQ(keyboard.type, usb ? usbDescription : ps2DefaultType);
    EXPECT_EQ(keyboard.speed, "30.0rps");
    EXPECT_EQ(keyboard.delay, "250ms");
    EXPECT_EQ(keyboard.consolePath, "/dev/console");
    EXPECT_TRUE(keyboard.attachTests);
    for (const std::string* untouched : {&keyboard.portAddress, &keyboard.irq, &keyboard.vendor,
                                         &keyboard.deviceName, &keyboard.reserved1, &keyboard.reserved2,
                                         &keyboard.reserved3})
        EXPECT_EQ(*untouched, "");
    EXPECT_EQ(keyboard.vendorInfo, 0);
    EXPECT_EQ(keyboard.reservedInt1, 0);
    EXPECT_EQ(keyboard.reservedInt2, 0);

    EXPECT_EQ(debugLines.find(machine.inputList ? "the parse_token is I\n" : "the parse_token is T\n"),
              debugLines.find("the parse_token is "));
    EXPECT_EQ(Occurrences(debugLines, "----->pass "), machine.passes);
    // The count is printed in hexadecimal, which looks the same as decimal for the values 0 to 2
    // used here.
    EXPECT_NE(debugLines.find("finished processing\nThe total number of keyboards found is " +
                              std::to_string(machine.keyboardsCounted) + "\n"),
              std::string::npos)
        << debugLines;
}

// The last row gives both lists and expects the same 6 passes and 0 keyboards as the first row,
// although the USB list on its own yields a keyboard. That shows the second list is left alone
// when the first can be read.
INSTANTIATE_TEST_SUITE_P(
    KeyboardDiscoveryFixtures, KeyboardDiscoveryMachineTest,
    ::testing::Values(MachineCase{"laptop-i8042/devices", nullptr, ps2Description, 6, 0},
                      MachineCase{"desktop-usb-keyboard/devices", nullptr, usbDescription, 4, 1},
                      MachineCase{"two-usb-keyboards/devices", nullptr, usbDescription, 3, 2},
                      MachineCase{"usb-keyboard-sysrq-first/devices", nullptr, ps2Description, 2, 0},
                      MachineCase{"server-virtual-keyboard/devices", nullptr, ps2Description, 3, 0},
                      MachineCase{"server-serverengines/devices", nullptr, ps2Description, 3, 0},
                      MachineCase{"mouse-capital-i/devices", nullptr, ps2Description, 3, 0},
                      MachineCase{nullptr, "usb-hid-keyboard/usb_devices", usbDescription, 2, 1},
                      MachineCase{nullptr, "usb-hid-mouse/usb_devices", ps2Description, 2, 0},
                      // The USB device list is only a fallback.
                      MachineCase{"laptop-i8042/devices", "usb-hid-keyboard/usb_devices", ps2Description, 6, 0}));

TEST_F(KeyboardDiscoveryTest, TheUsbDeviceListReportsItsKeyboardOnStandardOutputEvenWithoutDebugOutput) {
    UseUsbList(fixtures / "usb-hid-keyboard/usb_devices");
    // The capture has to exist before discovery runs, as it takes what is written to descriptor 1
    // from then on. The asterisk sets this message apart from the debug line for a match in the
    // input-device list.
    CapturedStream output(1);
    EXPECT_EQ(Discover().description, usbDescription);
    EXPECT_EQ(output.Text(), "--->Found USB* keyboard\n");
}

TEST_F(KeyboardDiscoveryTest, WithoutAnyListTheKeyboardIsPs2AndTheDebugLinesSaySo) {
    // The whole text is compared, so the absence of a pass line is checked too: with no list to
    // read no record is processed, yet a keyboard is still created.
    EXPECT_EQ(DiscoverWithDebugLines(),
              "In Linux KeyboardId() function\n"
              "Unable to open proc/bus/input/devices\n"
              "-->!! both /proc/bus files missing !!<--\n"
              "the parse_token is T\n");
    EXPECT_EQ(static_cast<const kbDevice*>(*devices.begin())->description, ps2Description);
}

TEST_F(KeyboardDiscoveryTest, AMatchingUsbKeyboardIsReportedInTheDebugLines) {
    UseInputList(fixtures / "desktop-usb-keyboard/devices");
    const std::string debugLines = DiscoverWithDebugLines();
    EXPECT_EQ(debugLines.rfind("In Linux KeyboardId() function\nthe parse_token is I\n----->pass 1\n", 0), 0u)
        << debugLines;
    EXPECT_NE(debugLines.find("----->pass 3\nThe next character is :\n"
                              "virtual_set = 0, phys_set = 1, kbd_set = 1\n--->Found USB keyboard\n"),
              std::string::npos)
        << debugLines;
    EXPECT_EQ(Occurrences(debugLines, "--->Found USB keyboard\n"), 1u);
}

TEST_F(KeyboardDiscoveryTest, RemoteManagementKeyboardsAreMarkedVirtual) {
    for (const char* server : {"server-virtual-keyboard/devices", "server-serverengines/devices"}) {
        UseInputList(fixtures / server);
        const std::string debugLines = DiscoverWithDebugLines();
        // The path and handler marks are both set, as they are for a real USB keyboard. The
        // virtual mark alone prevents the match, which is why these two servers have a count of 0
        // in the machine table.
        EXPECT_NE(debugLines.find("virtual_set = 1, phys_set = 1, kbd_set = 1\n"), std::string::npos) << server;
        ClearDevices();
    }
}

TEST_F(KeyboardDiscoveryTest, OnlyTheFirstLineOfTheModelFileIsTheTypeOfEitherKeyboard) {
    struct ModelCase {
        const char* list;
        const char* model;
        const char* firstLine;
        const char* type;
    };
    // An empty first line counts as no model at all: the text on the second line is not used, and
    // the type falls back to the default of the keyboard found. A last line without a newline is
    // still a full line.
    const ModelCase cases[] = {
        {"desktop-usb-keyboard/devices", "Dell KB216\nsecond line\n", "Dell KB216", "Dell KB216"},
        {"laptop-i8042/devices", "Lenovo ThinkPad T14 keyboard\n", "Lenovo ThinkPad T14 keyboard",
         "Lenovo ThinkPad T14 keyboard"},
        {"laptop-i8042/devices", "Model without a newline", "Model without a newline", "Model without a newline"},
        {"desktop-usb-keyboard/devices", "\ntext on the second line\n", "", usbDescription},
        {"laptop-i8042/devices", "\ntext on the second line\n", "", ps2DefaultType},
        {"laptop-i8042/devices", "", "", ps2DefaultType},
    };
    for (const ModelCase& model : cases) {
        UseInputList(fixtures / model.list);
        UseModelText(model.model);
        EXPECT_EQ(ReadKbModel(), model.firstLine) << model.model;
        EXPECT_EQ(Discover().type, model.type) << model.list << " / " << model.model;
        ClearDevices();
    }
}

TEST_F(KeyboardDiscoveryTest, AModelLineWithANulByteIsKeptWhole) {
    // The length is given because the constructor for a plain C string would stop at the NUL and
    // keep only "Key".
    const std::string model("Key\0board", 9);
    UseModelText(model + "\nrest\n");
    EXPECT_EQ(ReadKbModel(), model);
    EXPECT_EQ(Discover().type, model);
}

TEST_F(KeyboardDiscoveryTest, TheModelTextIsNotTranslatedButTheCaptionIs) {
    ScopedEnvironmentVariable localeDir{"KELVODIAGSLOCALEDIR", KESTRIN_TEST_LOCALEDIR};
    // The directory variable is set before the translator starts. The model text is deliberately
    // the same word as the caption, so a translation of the type would show up as "Tastatur" as
    // well.
    TranslatorInitialize("de", false);
    TranslatorAddCatalog("kestrin");
    UseModelText("Keyboard\n");
    const kbDevice& keyboard = Discover();
    EXPECT_EQ(keyboard.caption, "Tastatur");
    EXPECT_EQ(keyboard.type, "Keyboard");
}

TEST_F(KeyboardDiscoveryTest, UnreadableFilesGiveThePs2KeyboardWithTheDefaultType) {
    const fs::path aDirectory = directory / "a-directory";
    fs::create_directory(aDirectory);
    const fs::path underAFile = Write("plain-file", "text") / "child";
    // Opens, but every read fails: address 0 is never mapped.
    const fs::path ownMemory = "/proc/self/mem";
    // The three paths fail at different points: a directory gives no bytes when read, a path below
    // a plain file cannot be opened, and the process's own memory opens but fails on the first
    // read.
    for (const fs::path& unreadable : {aDirectory, underAFile, ownMemory}) {
        UseInputList(unreadable);
        UseUsbList(unreadable);
        UseModel(unreadable);
        const kbDevice& keyboard = Discover();
        EXPECT_EQ(keyboard.description, ps2Description) << unreadable;
        EXPECT_EQ(keyboard.type, ps2DefaultType) << unreadable;
        EXPECT_EQ(ReadKbModel(), "") << unreadable;
        ClearDevices();
    }
}

// A FIFO would wait for a writer and a device never ends: in a file's place either gives
// nothing to read, at once. Run in a child process that an alarm ends, so that a wait fails
// the test instead of hanging it.
TEST_F(KeyboardDiscoveryTest, AFifoOrADeviceInAFilesPlaceGivesNothingAndNothingWaits) {
    const fs::path fifo = directory / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path usbList = fixtures / "usb-hid-keyboard/usb_devices";
    // Two cases pair a bad input list with a good USB list and still expect the PS/2 keyboard. A
    // FIFO or device in the input list's place therefore counts as an empty list and not as a
    // missing one, so the USB list is not consulted.
    const struct {
        const char* what;
        std::function<void()> use;
    } cases[] = {
        {"model file a FIFO", [&] { UseModel(fifo); }},
        {"model file a device", [&] { UseModel("/dev/zero"); }},
        {"input list a FIFO", [&] { UseInputList(fifo); UseUsbList(usbList); }},
        {"input list a device", [&] { UseInputList("/dev/zero"); UseUsbList(usbList); }},
        {"USB list a FIFO", [&] { UseOnlyUsbList(fifo); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.use();
        CapturedStream output(1);
        // The child inherits the paths set by use and the redirected standard output, so what it
        // prints can be checked in the parent. The device it creates exists only in its own
        // memory, so the verdict comes back as the exit status.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // SIGALRM ends a process by default. A child that waits too long is thus reported as
            // ended by a signal, and the WIFEXITED check fails.
            alarm(10);
            const kbDevice& keyboard = Discover();
            // _exit leaves without running destructors or exit handlers, which belong to the
            // parent's copies of the fixture and the test framework.
            _exit(keyboard.description == ps2Description && keyboard.type == ps2DefaultType ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not the PS/2 keyboard with the default type";
        // Reading the USB list would have printed the "Found USB*" line, so empty output shows
        // that it was not used.
        EXPECT_EQ(output.Text(), "") << "a list in a FIFO's or a device's place was read on";
        ClearDevices();
    }
}

TEST_F(KeyboardDiscoveryTest, AnInputListThatCannotBeOpenedLeavesTheUsbList) {
    // A path below a plain file cannot be opened, which counts as a missing list. Here the USB
    // list does take over, unlike with a FIFO that exists in the same place.
    UseInputList(Write("plain-file", "text") / "child");
    UseUsbList(fixtures / "usb-hid-keyboard/usb_devices");
    CapturedStream output(1);
    EXPECT_EQ(Discover().description, usbDescription);
    EXPECT_EQ(output.Text(), "--->Found USB* keyboard\n");
}

TEST_F(KeyboardDiscoveryTest, TheFirstLineIsSkipped) {
    struct FirstLineCase {
        std::string list;
        const char* description;
    };
    // Only the text after the first newline counts. In the first case that is nothing, so the
    // marks go unseen; in the third only the bus line is lost and the marks on the later lines
    // still match. In the last case the marks stand on the skipped line and the power button has
    // none.
    const FirstLineCase cases[] = {
        {"I: Bus=0003 N: Name=\"k\" P: Phys=usb-1 H: Handlers=kbd \n", ps2Description},
        {"I: Bus=0003 N: Name=\"k\" P: Phys=usb-1 H: Handlers=kbd \n" + usbKeyboardBlock, usbDescription},
        {"I: Bus=0003\nN: Name=\"k\"\nP: Phys=usb-1\nH: Handlers=kbd \n", usbDescription},
        {"P: Phys=usb-1 H: Handlers=kbd\nI: Bus=0019\nN: Name=\"Power Button\"\n", ps2Description},
    };
    for (const FirstLineCase& first : cases) {
        UseInputList(Write("devices", first.list));
        EXPECT_EQ(Discover().description, first.description) << first.list;
        ClearDevices();
    }
}

TEST_F(KeyboardDiscoveryTest, WithAComponentTheKeyboardIsNumbered) {
    auto component = std::make_unique<kbTestComponent>();
    // The keyboard is called "keyboard" without a component and "keyboard0" with one, so the
    // pointer must be set before KeyboardId runs.
    pTestComponent = component.get();
    UseInputList(fixtures / "desktop-usb-keyboard/devices");
    KeyboardId(component->devices);
    std::vector<std::string> names;
    for (const Device* device : component->devices) names.push_back(device->name + " " + device->description);
    EXPECT_EQ(names, std::vector<std::string>{"keyboard0 USB Keyboard"});
    // The global pointer is cleared before the component is destroyed, so it never refers to a
    // deleted object.
    pTestComponent = nullptr;
    component.reset();
}

TEST_F(KeyboardDiscoveryTest, ASetThatHoldsAKeyboardAlreadyKeepsIt) {
    // The set takes over this device, and TearDown deletes it from there. Comparing the pointers
    // shows that the same object stayed and was not replaced by an equal one.
    auto* earlier = new kbDevice("keyboard");
    devices.insert(earlier);
    KeyboardId(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(*devices.begin(), earlier);
}

TEST_F(KeyboardDiscoveryTest, AHundredMegabyteListIsReadToTheEnd) {
    const std::string laptop = FileText(fixtures / "laptop-i8042/devices");
    const fs::path path = directory / "devices";
    {
        std::ofstream list(path, std::ios::binary);
        // Whole copies are written until at least 100 MiB are reached. The fixture must not be
        // empty, or written would never grow. None of the copies holds a USB keyboard, so only the
        // block added at the very end can give the expected result.
        for (std::size_t written = 0; written < 100 * 1024 * 1024; written += laptop.size()) list << laptop;
        list << usbKeyboardBlock;
    }
    // The inner block has closed the stream by now, so the last block is on disk before discovery
    // reads the file.
    UseInputList(path);
    EXPECT_EQ(Discover().description, usbDescription);
}

TEST_F(KeyboardDiscoveryTest, TextsThatAreNotKernelListsEndInOneKeyboard) {
    // The fixed seed makes the noise repeatable, so a failure can be reproduced with the same
    // standard library.
    std::mt19937 generator(20240101);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string noise(1024 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(byte(generator));
    const std::string texts[] = {
        noise,
        std::string(1024 * 1024, 'I'),
        std::string(1024 * 1024, '\0'),
        std::string(1024 * 1024, '\xff'),
        std::string(1024 * 1024, '\n'),
        "I",
        ":",
        "x\nI",
        "x\nI:",
    };
    for (const std::string& text : texts) {
        for (bool usbList : {false, true}) {
            const fs::path path = Write("list", text);
            usbList ? UseOnlyUsbList(path) : UseInputList(path);
            const kbDevice& keyboard = Discover();
            // Random bytes might happen to hold any marks, so either kind is accepted; what must
            // hold is that exactly one keyboard results.
            EXPECT_TRUE(keyboard.description == usbDescription || keyboard.description == ps2Description);
            EXPECT_EQ(keyboard.name, "keyboard");
            ClearDevices();
        }
    }
}

TEST_F(KeyboardDiscoveryTest, ARecordWithoutNewlinesIsSearchedWhole) {
    struct NewlineCase {
        std::string list;
        const char* description;
    };
    // Newlines matter only for skipping the first line. In the last case "I:" ends the record in
    // the middle of a line, after both marks have been read, and the power button that follows
    // does not undo the match.
    const NewlineCase cases[] = {
        // Everything is the first line, which is skipped.
        {"I: Bus=0003 N: Name=\"k\" P: Phys=usb-1 H: Handlers=kbd", ps2Description},
        {"I: Bus=0003\nN: Name=\"k\" P: Phys=usb-1 H: Handlers=kbd", usbDescription},
        {"I: Bus=0003\nN: Name=\"k\" P: Phys=usb-1 H: Handlers=kbd I: N: Name=\"Power Button\"", usbDescription},
    };
    for (const NewlineCase& record : cases) {
        UseInputList(Write("devices", record.list));
        EXPECT_EQ(Discover().description, record.description) << record.list;
        ClearDevices();
    }
}

TEST_F(KeyboardDiscoveryTest, BinaryBytesDoNotEndARecordAndArePrintedAsTheyAre) {
    UseInputList(Write("devices", "I: Bus=0003\nN: Name=\"\x01\xfe\0\xff\"\nI\0P: Phys=usb-1\nH: Handlers=kbd \n"s));
    const std::string debugLines = DiscoverWithDebugLines();
    EXPECT_EQ(static_cast<const kbDevice*>(*devices.begin())->description, usbDescription);
    // The NUL after the cut, then the end of the list.
    EXPECT_NE(debugLines.find("The next character is \0\nThe next character is \xff\nAPPENDING RECORD\n"s),
              std::string::npos)
        << debugLines;
}

TEST_F(KeyboardDiscoveryTest, OnlyTheStartOfAnOverlongRecordIsSearched) {
    struct LongCase {
        std::size_t filler;
        const char* description;
    };
    // The marks come after the filler. Name prefix and marks together take 42 characters, so with
    // 100 to spare they lie within the limit, while a filler as long as the limit pushes them
    // beyond it.
    const LongCase cases[] = {
        {discoveryRecordLimit - 100, usbDescription},
        {discoveryRecordLimit, ps2Description},
        {4 * discoveryRecordLimit, ps2Description},
    };
    for (const LongCase& record : cases) {
        UseInputList(Write("devices", "I: Bus=0003\nN: Name=\"" + std::string(record.filler, 'x') +
                                          "\"\nP: Phys=usb-1\nH: Handlers=kbd \n"));
        EXPECT_EQ(Discover().description, record.description) << record.filler;
        ClearDevices();
    }
}

// Reading records straight from a stream.
class KeyboardDiscoveryRecordTest : public ::testing::Test {
protected:
    void TearDown() override { EnableDebugOutput(false); }
    // Results other than the debug text come back through variables that the callable captures by
    // reference.
    std::string DebugLinesOf(const std::function<void()>& run) {
        EnableDebugOutput(true);
        CapturedStream debug(2);
        run();
        EnableDebugOutput(false);
        return debug.Text();
    }
};

TEST_F(KeyboardDiscoveryRecordTest, ATokenInsideTheTextDoesNotStartARecord) {
    std::istringstream in("N: Name=\"INPUT\"\nP: Phys=usb-1\nH: Handlers=kbd \n");
    bool found = false;
    EXPECT_EQ(DebugLinesOf([&] { found = process_record(in, 'I'); }),
              "----->pass 1\n"
              "The next character is N\n"
              "The next character is \xff\n"
              "APPENDING RECORD\n"
              "virtual_set = 0, phys_set = 1, kbd_set = 1\n"
              "--->Found USB keyboard\n"
              "finished processing\n"
              "The total number of keyboards found is 1\n");
    EXPECT_TRUE(found);
}

TEST_F(KeyboardDiscoveryRecordTest, TheFixupJoinsThePiecesWithoutTheTokenAndStopsBeforeTheNextRecord) {
    struct FixupCase {
        const char* start;
        const char* rest;
        const char* joined;
        const char* left;  // what the stream still holds
        unsigned pieces;
    };
    const FixupCase cases[] = {
        {"N: Name=\"", "NPUT\"\nP: x\nI: next", "N: Name=\"NPUT\"\nP: x\n", ": next", 1},
        {"N: Name=\"", "NPUT DEVICE\"\nI: next", "N: Name=\"NPUT DEVCE\"\n", ": next", 2},
        {"N: Name=\"MOSART Semi. 2.4G ", "NPUT DEVICE Mouse\"\nH: Handlers=mouse0 \n",
         "N: Name=\"MOSART Semi. 2.4G NPUT DEVCE Mouse\"\nH: Handlers=mouse0 \n", "", 2},
        {"a", "", "a", "", 1},
        {"a", "II: next", "a", ": next", 2},
    };
    for (const FixupCase& fixup : cases) {
        std::istringstream in(fixup.rest);
        std::string record = fixup.start;
        const std::string debugLines = DebugLinesOf([&] { delimiter_fixup(in, &record, 'I'); });
        EXPECT_EQ(record, fixup.joined) << fixup.rest;
        // The line is printed once for each piece, an empty one included, so it counts the joins.
        EXPECT_EQ(Occurrences(debugLines, "APPENDING RECORD\n"), fixup.pieces) << fixup.rest;
        // At the end the stream still says so.
        EXPECT_EQ(in.eof(), std::string(fixup.left).empty()) << fixup.rest;
        in.clear();
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fixup.left) << fixup.rest;
    }
}

TEST_F(KeyboardDiscoveryRecordTest, TheFixupPrintsEachNextCharacterBeforeAppending) {
    std::istringstream in("NPUT DEVICE\"\nI: next");
    std::string record;
    EXPECT_EQ(DebugLinesOf([&] { delimiter_fixup(in, &record, 'I'); }),
              "The next character is C\nAPPENDING RECORD\nThe next character is :\nAPPENDING RECORD\n");
}

TEST_F(KeyboardDiscoveryRecordTest, BothRulesApplyToEveryRecordAndAMatchCountsTwice) {
    struct RuleCase {
        char token;
        unsigned count;
        const char* output;
        const char* marks;
    };
    // Cut at every I, the record never holds "Cls=03(HID" when the token is I.
    const RuleCase cases[] = {
        {'T', 2, "--->Found USB* keyboard\n", "virtual_set = 0, cls_set = 1, sub_set = 1, prot_set = 1\n"},
        {'I', 1, "", "virtual_set = 0, phys_set = 1, kbd_set = 1\n"},
    };
    for (const RuleCase& rule : cases) {
        std::istringstream in(": Phys=usb-1 Handlers=kbd Cls=03(HID  ) Sub=01 Prot=01\n");
        CapturedStream output(1);
        bool found = false;
        const std::string debugLines = DebugLinesOf([&] { found = process_record(in, rule.token); });
        EXPECT_TRUE(found);
        EXPECT_EQ(output.Text(), rule.output) << rule.token;
        EXPECT_NE(debugLines.find(rule.marks), std::string::npos) << debugLines;
        EXPECT_NE(debugLines.find("--->Found USB keyboard\n"), std::string::npos) << debugLines;
        EXPECT_NE(debugLines.find("The total number of keyboards found is " + std::to_string(rule.count) + "\n"),
                  std::string::npos)
            << debugLines;
    }
}

TEST_F(KeyboardDiscoveryRecordTest, TheCountIsPrintedInHexadecimal) {
    std::string list;
    // The text starts with the token, so the first pass reads an empty record. That makes 18
    // passes for 17 keyboards, printed as 12 and 11 in hexadecimal.
    for (int n = 0; n < 17; ++n) list += "I: P: Phys=usb-1 H: Handlers=kbd \n";
    std::istringstream in(list);
    const std::string debugLines = DebugLinesOf([&] { EXPECT_TRUE(process_record(in, 'I')); });
    EXPECT_NE(debugLines.find("----->pass 12\n"), std::string::npos);
    EXPECT_NE(debugLines.find("The total number of keyboards found is 11\n"), std::string::npos) << debugLines;
}

TEST_F(KeyboardDiscoveryRecordTest, AFailedStreamEndsAfterOneEmptyRecord) {
    for (std::ios::iostate failure : {std::ios::failbit, std::ios::badbit, std::ios::eofbit}) {
        std::istringstream in(": Phys=usb-1 Handlers=kbd \n");
        in.setstate(failure);
        // The variable starts as true so that the expected false can only come from
        // process_record. The matching text in the stream must stay unread in all three states.
        bool found = true;
        const std::string debugLines = DebugLinesOf([&] { found = process_record(in, 'I'); });
        EXPECT_FALSE(found);
        EXPECT_EQ(Occurrences(debugLines, "----->pass "), 1u);
        std::string record = "kept";
        delimiter_fixup(in, &record, 'I');
        EXPECT_EQ(record, "kept");
    }
}

// Serves its text, then fails as a device does whose read returns an error.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string text) : text(std::move(text)) {
        // The constructor's parameter hides the member of the same name and has been moved from,
        // so this-> is needed to point the read area at the stored text.
        setg(this->text.data(), this->text.data(), this->text.data() + this->text.size());
    }

protected:
    // Called when the stored text is used up. The reading functions of std::istream catch the
    // exception and set badbit, which the test sees through bad().
    int_type underflow() override { throw std::runtime_error("read error"); }

private:
    std::string text;
};

TEST_F(KeyboardDiscoveryRecordTest, AReadErrorEndsTheListWithWhatWasReadSoFar) {
    struct ErrorCase {
        const char* text;
        bool found;
    };
    // A match made before the error is kept, even when the error strikes inside the next record as
    // in the second case. In the third the text breaks off before the kbd handler, so the record
    // lacks a mark and does not count.
    const ErrorCase cases[] = {
        {": Phys=usb-1 Handlers=kbd \nI", true},
        {": Phys=usb-1 Handlers=kbd \nI: Name=\"INPUT", true},
        {": Phys=usb-1 Handl", false},
        {"", false},
    };
    for (const ErrorCase& error : cases) {
        FailingBuffer buffer(error.text);
        std::istream in(&buffer);
        EXPECT_EQ(process_record(in, 'I'), error.found) << error.text;
        EXPECT_TRUE(in.bad()) << error.text;
    }
}

}  // namespace
