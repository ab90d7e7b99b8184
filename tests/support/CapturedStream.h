#pragma once
// Captures what is written to a file descriptor (standard output or error) while it lives.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/FileText.h"

class CapturedStream {
public:
    explicit CapturedStream(int fd) : fd(fd) {
        std::fflush(nullptr);
        char name[] = "/tmp/kestrin-capture-XXXXXX";
        capture = mkstemp(name);
        if (capture < 0) throw std::runtime_error("no capture file");
        path = name;
        saved = dup(fd);
        dup2(capture, fd);
    }
    ~CapturedStream() {
        Restore();
        close(capture);
        unlink(path.c_str());
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Everything written so far; the stream is restored first.
    std::string Text() {
        Restore();
        return FileText(path);
    }

private:
    void Restore() {
        if (saved < 0) return;
        std::fflush(nullptr);
        dup2(saved, fd);
        close(saved);
        saved = -1;
    }
    int fd;
    int capture = -1;
    int saved = -1;
    std::string path;
};
