/*
 * Talks to the keyboard by direct port access and to its LEDs through console ioctls; the two
 * routes share no state. Commands for the controller go to port 0x64 and bytes for the keyboard to
 * port 0x60, and both answer through port 0x60. The command methods are built on WriteCommand,
 * WriteData and ReadData, which wait on the status port first. Answers carry no tag saying what
 * they reply to, so each sequence must read its replies in the order they are sent. A stray byte
 * left unread would be taken for the next answer.
 */
#include "keyboard/KBController.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/DebugOutput.h"
#include "common/FileDescriptor.h"
#include "common/PortIo.h"
#include "common/TickTimer.h"

namespace {

constexpr unsigned short dataPort = 0x60;
constexpr unsigned short statusPort = 0x64;  // written: controller commands
constexpr unsigned short picMaskPort = 0x21;
constexpr unsigned char inputBufferFull = 0x02;

constexpr int statusRepollMs = 20;
constexpr int maxStatusRepolls = 30;
constexpr int flushReads = 100;
constexpr int flushReadMs = 8;
constexpr int keyboardIdDelayMs = 20;
constexpr int maxEchoReads = 11;

// Keyboard commands and answers (port 0x60).
constexpr unsigned char keyboardReset = 0xFF;
constexpr unsigned char readKeyboardId = 0xF2;
constexpr unsigned char echo = 0xEE;
constexpr unsigned char acknowledge = 0xFA;
constexpr unsigned char resend = 0xFE;
constexpr unsigned char powerOnSelfTestPassed = 0xAA;
constexpr unsigned char keyboardIdFirst = 0xAB;
// An MF2 keyboard identifies itself as 0xAB 0x83. With scan-code translation on, the controller
// turns the 0x83 into 0x41, so the second byte also shows whether translation is active.
constexpr unsigned char keyboardIdMF2Untranslated = 0x83;
constexpr unsigned char keyboardIdMF2Translated = 0x41;
constexpr unsigned char keyboardIdMF2TranslatedAlt = 0x43;

// Controller commands (port 0x64) and answers.
constexpr unsigned char writeCommandByte = 0x60;
// The same numbers mean different things by port and direction: 0xAA is a command here but a
// passed self-test when the keyboard sends it, and 0xAB is both the interface test and the first
// ID byte.
constexpr unsigned char controllerSelfTest = 0xAA;
constexpr unsigned char controllerSelfTestPassed = 0x55;
constexpr unsigned char interfaceTest = 0xAB;
constexpr unsigned char enableKeyboardInterface = 0xAE;
constexpr unsigned char readOutputPort = 0xD0;
constexpr unsigned char writeOutputPort = 0xD1;

// Controller command bytes: system flag (0x04), with or without the keyboard interrupt (0x01);
// scan-code translation stays off.
constexpr unsigned char commandByteInterruptEnabled = 0x05;
constexpr unsigned char commandByteInterruptDisabled = 0x04;

// Bit n of the mask silences line n, so IRQ1 is bit 1, which is 0x02.
constexpr unsigned char irq1Masked = 0x02;
constexpr unsigned char allIrqsUnmasked = 0x00;

constexpr unsigned char ledMask = 0x07;
constexpr unsigned char allLeds = 0x07;

// Reply 0 means success and is handled by KeyboardInterfaceTest before it calls this.
const char* InterfaceTestFailure(unsigned char reply) {
    switch (reply) {
    case 1: return "keyboard clock line is stuck low.\n";
    case 2: return "keyboard clock line is stuck high.\n";
    case 3: return "keyboard data line is stuck low.\n";
    case 4: return "keyboard data line is stuck high.\n";
    default: return "unknown error.\n";
    }
}

// The console at path, or a closed descriptor (with a debug line) when it cannot be opened
// or is not a character device. The path may come from a state file, so whatever it names is opened
// without blocking (a FIFO would wait for a writer) and without becoming the process's
// controlling terminal, and judged by what was opened, not by a look at the path before.
FileDescriptor OpenConsole(const std::string& path) {
    FileDescriptor console(open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!console.IsOpen()) {
        dbgprintf("Console %s not opened: %s\n", path.c_str(), std::strerror(errno));
        return console;
    }
    struct stat status {};
    if (fstat(console.Get(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        dbgprintf("Console %s not opened: not a character device\n", path.c_str());
        console.Close();
        return console;
    }
    // Opened as a console always was, blocking.
    const int flags = fcntl(console.Get(), F_GETFL);
    // If the flags cannot be read, the console is still returned and simply stays non-blocking.
    if (flags >= 0) fcntl(console.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return console;
}

}  // namespace

KBController::KBController() : console(OpenConsole("/dev/console")) {}

// The console member is declared before devicePath and so is initialised first, while path still
// holds its text. Swapping the two declarations would open a path that had already been moved
// away.
KBController::KBController(std::string path) : console(OpenConsole(path)), devicePath(std::move(path)) {}

KBController::~KBController() = default;

unsigned char KBController::GetLEDs() {
    unsigned char leds = 0;
    // A failed request gives the same 0 as a console with all LEDs off.
    if (!console.IsOpen() || ioctl(console.Get(), KDGETLED, &leds) != 0) return 0;
    return leds;
}

int KBController::SetLEDs(unsigned char leds) {
    if (!console.IsOpen()) {
        // No ioctl runs on this path, so errno is set here to let a caller read a reason for
        // either kind of -1.
        errno = EBADF;
        return -1;
    }
    // The request takes its argument as an unsigned long, not as an int.
    return ioctl(console.Get(), KDSETLED, static_cast<unsigned long>(leds & ledMask));
}

void KBController::TurnOnKeyboardLEDs() { SetLEDs(allLeds); }

void KBController::TurnOffKeyboardLEDs() { SetLEDs(0); }

bool KBController::CommandPortWait() {
    // The first look comes before any sleep, so a ready controller costs no delay. A bit that
    // clears on re-poll 29, after 580 ms, is still a success.
    if ((dvmIoportinb(statusPort) & inputBufferFull) == 0) return true;
    for (int repoll = 1; repoll <= maxStatusRepolls; ++repoll) {
        SleepMS(statusRepollMs);
        // Clearing only on the last re-poll still counts as a timeout.
        if ((dvmIoportinb(statusPort) & inputBufferFull) == 0) return repoll < maxStatusRepolls;
    }
    return false;
}

bool KBController::ReadPortWait() { return CommandPortWait(); }

// The waits below time out silently: the access is made whatever their result.
unsigned char KBController::ReadData() {
    ReadPortWait();
    return dvmIoportinb(dataPort);
}

void KBController::WriteData(unsigned char b) {
    CommandPortWait();
    dvmIoportoutb(dataPort, b);
}

void KBController::WriteCommand(unsigned char cmd) {
    CommandPortWait();
    dvmIoportoutb(statusPort, cmd);
}

// Takes one byte from the port whatever it is, so after false the answer can no longer be
// examined.
bool KBController::WaitForACK() { return ReadData() == acknowledge; }

void KBController::FlushKeyboard() {
    for (int read = 0; read < flushReads; ++read) {
        SleepMS(flushReadMs);
        // Reads the port directly, because ReadData could add a status wait of up to 600 ms to
        // each of the 100 reads.
        dvmIoportinb(dataPort);
    }
}

// Only a resend answer repeats the command. Answers 0xFE, 0xFA lead to a second command and then
// the self-test check; four times 0xFE uses up the loop, and any other byte ends it at once.
bool KBController::Reset() {
    for (int resends = 0; resends <= maxResetResends; ++resends) {
        WriteData(keyboardReset);
        const unsigned char answer = ReadData();
        if (answer == acknowledge) return ResetAcknowledgedWithSelfTestPassed();
        if (answer != resend) break;
    }
    dbgprintf("Keyboard reset failed, no ACK.\n");
    return false;
}

// Must directly follow the acknowledge, since the next byte read is taken as the self-test result.
bool KBController::ResetAcknowledgedWithSelfTestPassed() {
    if (ReadData() == powerOnSelfTestPassed) return true;
    dbgprintf("Keyboard reset failed, no POR\n");
    return false;
}

bool KBController::InternalEcho() {
    WriteData(echo);
    // Other bytes may come ahead of the echo, so up to ten are skipped before the eleventh and
    // last read.
    for (int read = 0; read < maxEchoReads; ++read) {
        if (ReadData() == echo) return true;
    }
    dbgprintf("Keyboard echo failed.\n");
    return false;
}

bool KBController::ReadKeyboardID() {
    WriteData(readKeyboardId);
    ReadData();  // the acknowledge
    const unsigned char first = ReadData();
    // Both ID bytes are read before either is compared, so a wrong first byte does not leave the
    // second for the next command.
    const unsigned char second = ReadData();
    return first == keyboardIdFirst && second == keyboardIdMF2Untranslated;
}

int KBController::IdentifyKeyboard() {
    int kind = keyboardOther;
    try {
        // The interrupt is masked before the flush, and the flush comes before the query, so that
        // old scan codes are not mistaken for the acknowledge.
        LockIRQ1();
        FlushKeyboard();
        kind = QueryKeyboardKind();
    } catch (...) {
        // Whatever went wrong, the keyboard was not recognised.
        kind = keyboardOther;
    }
    // Placed after the handler so that the interrupt line is opened again on both the normal and
    // the failing path.
    ReleaseIRQ1();
    return kind;
}

// Unlike ReadKeyboardID, this accepts the translated ID: 0xFA 0xAB 0x41 gives keyboardMF2, while
// 0xFA 0xAB 0x83 gives keyboardOther. A first answer other than 0xFA gives
// keyboardNotAcknowledging.
int KBController::QueryKeyboardKind() {
    WriteData(readKeyboardId);
    SleepMS(keyboardIdDelayMs);
    if (!WaitForACK()) {
        dbgprintf("WaitForACK failed.\n");
        return keyboardNotAcknowledging;
    }
    SleepMS(keyboardIdDelayMs);
    dbgprintf("Received ACK\n");
    if (ReadData() != keyboardIdFirst) return keyboardOther;
    const unsigned char second = ReadData();
    const bool mf2 = second == keyboardIdMF2Translated || second == keyboardIdMF2TranslatedAlt;
    return mf2 ? keyboardMF2 : keyboardOther;
}

bool KBController::KeyboardSelfTest() {
    WriteCommand(controllerSelfTest);
    if (ReadData() == controllerSelfTestPassed) {
        dbgprintf("Keyboard self test [PASSED]. \n");
        return true;
    }
    dbgprintf("Keyboard failed self test.\n");
    return false;
}

bool KBController::KeyboardInterfaceTest() {
    WriteCommand(interfaceTest);
    const unsigned char reply = ReadData();
    if (reply == 0) return true;
    dbgprintf("Keyboard interface failed self test: \n");
    dbgprintf("%s", InterfaceTestFailure(reply));
    return false;
}

void KBController::EnableKeyboard() { WriteCommand(enableKeyboardInterface); }

void KBController::KeyboardInterfaceEnable() { EnableKeyboard(); }

// The whole command byte is replaced without reading the old one, so every other setting in it
// takes the value fixed in the constant.
void KBController::EnableKeyboardInterrupt() {
    WriteControllerCommandByte(commandByteInterruptEnabled);
}

void KBController::DisableKeyboardInterrupt() {
    WriteControllerCommandByte(commandByteInterruptDisabled);
}

void KBController::WriteControllerCommandByte(unsigned char commandByte) {
    // This command makes the controller keep the next data byte for itself; without it, the byte
    // would be sent on to the keyboard.
    WriteCommand(writeCommandByte);
    WriteData(commandByte);
}

unsigned char KBController::ReadInternalOutputPort() {
    WriteCommand(readOutputPort);
    return ReadData();
}

// All eight output lines are set at once from v, unchanged. On a PC, bit 0 is the processor's
// reset line and writing it as 0 restarts the machine, so start from the value
// ReadInternalOutputPort gives.
void KBController::SetInternalOutputPort(unsigned char v) {
    WriteCommand(writeOutputPort);
    WriteData(v);
}

void KBController::LockIRQ1() { dvmIoportoutb(picMaskPort, irq1Masked); }

void KBController::ReleaseIRQ1() { dvmIoportoutb(picMaskPort, allIrqsUnmasked); }
