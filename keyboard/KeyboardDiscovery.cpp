#include "keyboard/KeyboardDiscovery.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <limits>
#include <memory>
#include <streambuf>
#include <system_error>
#include <utility>

#include "common/DebugOutput.h"
#include "common/FileDescriptor.h"
#include "common/Platform.h"
#include "common/Translator.h"
#include "common/XmlObject.h"
#include "keyboard/kbDevice.h"
#include "keyboard/kbxml.h"

namespace {

DiscoveryPaths paths;

// What a record says about its device. Each mark is searched for when it is first asked for:
// the rules stop at the first mark that rules them out (most records are no keyboard), and only
// the debug line asks for all of them.
class Marks {
public:
    explicit Marks(const std::string& record) : record(record) {}

    bool Virtual() { return Has(virtualMark, [this] { return Contains("Virtual") || Contains("ServerEngine"); }); }
    bool Phys() { return Has(physMark, [this] { return Contains("Phys=usb-"); }); }
    bool Kbd() { return Has(kbdMark, [this] { return Contains("Handlers=kbd"); }); }
    bool Cls() { return Has(clsMark, [this] { return Contains("Cls=03(HID"); }); }
    bool Sub() { return Has(subMark, [this] { return Contains("Sub=01"); }); }
    bool Prot() { return Has(protMark, [this] { return Contains("Prot=01"); }); }

private:
    enum Mark : unsigned { virtualMark = 1, physMark = 2, kbdMark = 4, clsMark = 8, subMark = 16, protMark = 32 };

    template <typename Search>
    bool Has(Mark mark, const Search& search) {
        if ((searched & mark) == 0) {
            searched |= mark;
            if (search()) found |= mark;
        }
        return (found & mark) != 0;
    }
    bool Contains(const char* text) const { return record.find(text) != std::string::npos; }

    const std::string& record;
    unsigned searched = 0;
    unsigned found = 0;
};

// Appends text to *record without letting the record grow past the limit.
void AppendBounded(std::string* record, const char* text, std::size_t length) {
    const std::size_t room = discoveryRecordLimit - std::min(record->size(), discoveryRecordLimit);
    record->append(text, std::min(length, room));
}

// The characters of in up to the next delimiter, which is consumed and not kept. Read in
// chunks, so that a long text costs linear time; a read error ends the text like the end of
// the input does.
std::string ReadUpTo(std::istream& in, char delimiter) {
    std::string text;
    std::array<char, 4096> chunk;
    for (;;) {
        in.getline(chunk.data(), chunk.size(), delimiter);
        const bool delimiterConsumed = in.good();
        const auto stored = static_cast<std::size_t>(in.gcount()) - (delimiterConsumed ? 1 : 0);
        AppendBounded(&text, chunk.data(), stored);
        // A full chunk sets failbit and nothing else; the text goes on in the next chunk.
        const bool chunkFull = in.rdstate() == std::ios::failbit && stored == chunk.size() - 1;
        if (!chunkFull) return text;
        in.clear();
    }
}

void PrintMarks(char token, Marks& marks) {
    if (!DebugOutputEnabled()) return;
    if (token == 'I')
        dbgprintf("virtual_set = %x, phys_set = %x, kbd_set = %x\n", unsigned{marks.Virtual()},
                  unsigned{marks.Phys()}, unsigned{marks.Kbd()});
    else if (token == 'T')
        dbgprintf("virtual_set = %x, cls_set = %x, sub_set = %x, prot_set = %x\n", unsigned{marks.Virtual()},
                  unsigned{marks.Cls()}, unsigned{marks.Sub()}, unsigned{marks.Prot()});
}

// A list or model file read through its descriptor, 64 KiB at a time. A read error is the
// stream's (it sets badbit), as a file stream's is.
class FileReadBuffer : public std::streambuf {
public:
    explicit FileReadBuffer(FileDescriptor file)
        : file(std::move(file)), buffer(std::make_unique_for_overwrite<char[]>(size)) {}

protected:
    int_type underflow() override {
        ssize_t got = 0;
        do got = read(file.Get(), buffer.get(), size);
        while (got < 0 && errno == EINTR);
        if (got < 0) throw std::system_error(errno, std::generic_category(), "read");
        if (got == 0) return traits_type::eof();
        setg(buffer.get(), buffer.get(), buffer.get() + got);
        return traits_type::to_int_type(buffer[0]);
    }

private:
    static constexpr std::size_t size = 64 * 1024;
    FileDescriptor file;
    std::unique_ptr<char[]> buffer;
};

// What opening a file discovery reads came to.
enum class Opened { no, notReadable, yes };

// Opens path as discovery reads it. Something that is not a regular file (a directory, or a
// FIFO or device, which would wait or never end) is there but gives nothing to read.
Opened OpenList(const std::string& path, FileDescriptor& file) {
    std::string problem;
    file = FileDescriptor::OpenRegular(path, problem);
    if (file.IsOpen()) return Opened::yes;
    return problem == FileDescriptor::notRegularFile ? Opened::notReadable : Opened::no;
}

// Opens the input-device list, or else the USB device list, and searches it for a USB keyboard.
bool ListsUsbKeyboard() {
    char token = 'I';
    FileDescriptor file;
    Opened opened = OpenList(paths.inputDevices, file);
    if (opened == Opened::no) {
        dbgprintf("Unable to open proc/bus/input/devices\n");
        token = 'T';
        opened = OpenList(paths.usbDevices, file);
        if (opened == Opened::no) dbgprintf("-->!! both /proc/bus files missing !!<--\n");
    }
    dbgprintf("the parse_token is %c\n", token);
    if (opened != Opened::yes) return false;
    FileReadBuffer buffer(std::move(file));
    std::istream list(&buffer);
    list.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    // A file that opens but cannot be read lists nothing.
    if (list.bad()) return false;
    return process_record(list, token);
}

// Creates the keyboard device and hands it to the set, which owns what it holds.
void AddKeyboard(DeviceSet& devices, const std::string& description, const std::string& defaultType) {
    auto keyboard = std::make_unique<kbDevice>(kbxml::keyboard);
    keyboard->caption = Translate("Keyboard");
    keyboard->description = description;
    const std::string model = ReadKbModel();
    keyboard->type = model.empty() ? defaultType : model;
    keyboard->speed = "30.0rps";
    keyboard->delay = "250ms";
    keyboard->consolePath = "/dev/console";
    keyboard->attachTests = true;
    // A device the set refuses (it already holds one of that name) is released here.
    if (devices.insert(keyboard.get()).second) keyboard.release();
}

}  // namespace

std::string KeyboardId(DeviceSet& devices) {
    // Only the call and the parse are wanted; nothing of the description is consulted.
    const XmlObject resources(dvmGetHWResourceInfo());
    dbgprintf("In Linux KeyboardId() function\n");
    if (ListsUsbKeyboard())
        AddKeyboard(devices, Translate("USB Keyboard"), Translate("USB Keyboard"));
    else
        AddKeyboard(devices, Translate("PS/2 Keyboard"), Translate("(101- or 102-key)IBM enhanced/compatible"));
    return "";
}

bool process_record(std::istream& in, char token) {
    bool found = false;
    unsigned count = 0;
    unsigned pass = 1;
    do {
        std::string record = ReadUpTo(in, token);
        dbgprintf("----->pass %x\n", pass++);
        const int next = in.peek();
        dbgprintf("The next character is %c\n", next);
        // The token just consumed was part of the text, not the start of the next record.
        if (next != ':') delimiter_fixup(in, &record, token);
        Marks marks(record);
        PrintMarks(token, marks);
        if (marks.Phys() && marks.Kbd() && !marks.Virtual()) {
            ++count;
            found = true;
            dbgprintf("--->Found USB keyboard\n");
        }
        if (marks.Cls() && marks.Sub() && marks.Prot() && !marks.Virtual()) {
            ++count;
            found = true;
            // Reported whether or not debug output is on.
            std::fputs("--->Found USB* keyboard\n", stdout);
            std::fflush(stdout);
        }
    } while (in.good());
    dbgprintf("finished processing\n");
    dbgprintf("The total number of keyboards found is %x\n", count);
    return found;
}

void delimiter_fixup(std::istream& in, std::string* record, char token) {
    int next = 0;
    do {
        const std::string piece = ReadUpTo(in, token);
        next = in.get();
        dbgprintf("The next character is %c\n", next);
        dbgprintf("APPENDING RECORD\n");
        AppendBounded(record, piece.data(), piece.size());
        // Putting back after the end would clear the end-of-file state.
        if (next != std::istream::traits_type::eof()) in.putback(static_cast<char>(next));
    } while (next != ':' && in.good());
}

std::string ReadKbModel() {
    FileDescriptor file;
    if (OpenList(paths.modelDescription, file) != Opened::yes) return "";
    FileReadBuffer buffer(std::move(file));
    std::istream model(&buffer);
    return ReadUpTo(model, '\n');
}

void SetDiscoveryPaths(const DiscoveryPaths& replacement) { paths = replacement; }

void ResetDiscoveryPaths() { paths = DiscoveryPaths{}; }
