#pragma once
#include <cstddef>
#include <string>

// An open file descriptor, closed when the object goes, with the loops that whole reads and
// writes need (interruptions, short counts, a non-blocking FIFO that is full for a moment).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}

    // Opens path for reading when it names a regular file. Anything else is not opened: a FIFO
    // would wait for a writer, a device may act on being opened or never end. Not open leaves
    // problem empty when the path names no file, notRegularFile when it names something else,
    // and the system's word for any other failure.
    static FileDescriptor OpenRegular(const std::string& path, std::string& problem);
    static constexpr const char* notRegularFile = "not a regular file";
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    void Close();

    // Writes all of data at the current offset, as the free WriteAll does.
    int WriteAll(const void* data, std::size_t size) const;
    // The whole file from its start: 0, or the error number that stopped the reading.
    int ReadAll(std::string& bytes) const;

private:
    int fd;
};
