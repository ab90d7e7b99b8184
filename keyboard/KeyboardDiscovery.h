#pragma once
// Decides which keyboard the machine has and creates the one keyboard device for it. The
// kernel's list of input devices (or, without it, a USB device list) is searched for a USB
// keyboard that is not a remote-management virtual keyboard; otherwise a PS/2 keyboard is
// assumed. The keyboard hardware itself is never touched.

#include <cstddef>
#include <istream>
#include <string>

#include "framework/DeviceSet.h"

// Inserts the keyboard device into devices; returns an empty string.
std::string KeyboardId(DeviceSet& devices);

// Reads the rest of in, record by record (a record begins where token is followed by ':'),
// and tells whether at least one record describes a USB keyboard.
bool process_record(std::istream& in, char token);

// Completes *record, which was cut at a token character that did not begin a new record. The
// token characters at which the text was cut are not kept.
void delimiter_fixup(std::istream& in, std::string* record, char token);

// The first line of the keyboard model description file, or an empty string.
std::string ReadKbModel();

// A kernel entry is far shorter than this; of a longer record (or model line) only this many
// characters are kept, so that a list which is not a kernel text cannot exhaust memory.
inline constexpr std::size_t discoveryRecordLimit = 64 * 1024;

// The files discovery reads. This and the two functions below exist for tests, which point
// discovery at sample files; the library never changes the paths.
struct DiscoveryPaths {
    std::string inputDevices = "/proc/bus/input/devices";
    // Relative to the current directory.
    std::string usbDevices = "usb_devices";
    std::string modelDescription = "/root/vantor/kbmodel_desc.txt";
};
void SetDiscoveryPaths(const DiscoveryPaths& paths);
void ResetDiscoveryPaths();
