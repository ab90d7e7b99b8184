#pragma once
#include <string>

#include "common/FileDescriptor.h"

// Low-level access to the PC keyboard: the i8042 controller behind ports 0x60 (data) and 0x64
// (status / command), the keyboard attached to it, the master interrupt controller's mask for
// IRQ1, and the keyboard LEDs through the Linux console.
//
// Port waits poll with fixed sleeps and give up after 600 ms; the access is then made anyway.
// Failures are reported only through results and debug texts; nothing is thrown. The port
// sequences assume that nothing else talks to the controller meanwhile.
//
// An object lives for one use: it opens the console device when constructed and closes it when
// destroyed. Only a character device is kept; anything else (a FIFO, a file, a directory) is
// refused as a console that cannot be opened, and the open never blocks.
class KBController {
public:
    // IdentifyKeyboard results.
    static constexpr int keyboardNotAcknowledging = 0;
    static constexpr int keyboardMF2 = 2;
    static constexpr int keyboardOther = 3;

    // Reset sends the reset command again for at most this many resend answers (0xFE), so at most
    // four reset commands in all; after that it reports "no ACK" and fails.
    static constexpr int maxResetResends = 3;

    // Opens /dev/console.
    KBController();
    // Opens the console device at path, for example the keyboard's own virtual terminal.
    explicit KBController(std::string path);
    ~KBController();
    KBController(const KBController&) = delete;
    KBController& operator=(const KBController&) = delete;

    // The console descriptor; -1 when the device could not be opened.
    int Descriptor() const { return console.Get(); }
    // The path given to the constructor; empty for the default console.
    const std::string& DevicePath() const { return devicePath; }

    // The LED bits the console shows (0x01 Scroll, 0x02 Num, 0x04 Caps Lock); 0 when the
    // console cannot be asked.
    unsigned char GetLEDs();
    // Shows leds (only the three LED bits are passed on); returns the ioctl result, -1 when the
    // console is not open.
    int SetLEDs(unsigned char leds);
    void TurnOnKeyboardLEDs();
    void TurnOffKeyboardLEDs();

    // Waits until the controller has taken the last byte written (status bit 1 clear); false
    // when it still had not after 30 re-polls of 20 ms.
    bool CommandPortWait();
    // The same wait as CommandPortWait; it does not look at the output-buffer-full bit.
    bool ReadPortWait();
    unsigned char ReadData();
    void WriteData(unsigned char b);
    void WriteCommand(unsigned char cmd);
    bool WaitForACK();
    // Discards whatever the keyboard sends during the next 0.8 s (100 reads 8 ms apart).
    void FlushKeyboard();

    bool Reset();
    bool InternalEcho();
    // True for an MF2 keyboard answering without scan-code translation (0xAB 0x83).
    bool ReadKeyboardID();
    // keyboardNotAcknowledging, keyboardMF2 or keyboardOther; IRQ1 is masked meanwhile so that
    // the kernel's keyboard handler does not take the ID bytes.
    int IdentifyKeyboard();

    bool KeyboardSelfTest();
    bool KeyboardInterfaceTest();
    void EnableKeyboard();
    void KeyboardInterfaceEnable();
    void EnableKeyboardInterrupt();
    void DisableKeyboardInterrupt();
    unsigned char ReadInternalOutputPort();
    void SetInternalOutputPort(unsigned char v);
    // Both write the whole master mask: IRQ1 masked and every other line unmasked, or all
    // unmasked.
    void LockIRQ1();
    void ReleaseIRQ1();

private:
    bool ResetAcknowledgedWithSelfTestPassed();
    int QueryKeyboardKind();
    void WriteControllerCommandByte(unsigned char commandByte);

    FileDescriptor console;
    std::string devicePath;
};
