// Redirects what a test's code writes into memory files: `out` (the raw
// stream), the standard-output file descriptor (printf and std::cout lines),
// or standard error.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "base/globals.h"

namespace quorvel::testing {

inline std::string contentsOf(int fd) {
    std::string text;
    char block[65536];
    for (off_t at = 0;;) {
        ssize_t got = pread(fd, block, sizeof block, at);
        if (got <= 0) return text;
        text.append(block, size_t(got));
        at += got;
    }
}

class CapturedOut {
public:
    CapturedOut() : fd_(memfd_create("quorvel-out", 0)) { out = FileHandle(fd_); }
    ~CapturedOut() {
        out = FileHandle(1);
        close(fd_);
    }
    CapturedOut(const CapturedOut&) = delete;
    CapturedOut& operator=(const CapturedOut&) = delete;
    std::string bytes() const { return contentsOf(fd_); }

private:
    int fd_;
};

// One file descriptor of the process pointed at a memory file while it lives.
class CapturedDescriptor {
public:
    explicit CapturedDescriptor(int target)
        : target_(target), fd_(memfd_create("quorvel-captured", 0)), saved_(dup(target)) {
        flush();
        dup2(fd_, target_);
    }
    ~CapturedDescriptor() {
        flush();
        dup2(saved_, target_);
        close(saved_);
        close(fd_);
    }
    CapturedDescriptor(const CapturedDescriptor&) = delete;
    CapturedDescriptor& operator=(const CapturedDescriptor&) = delete;
    std::string text() const {
        flush();
        return contentsOf(fd_);
    }

private:
    // Text the C library still buffers belongs on the side it was written for.
    void flush() const {
        if (target_ == 1) std::fflush(stdout);
        if (target_ == 2) std::fflush(stderr);
    }

    int target_;
    int fd_;
    int saved_;
};

class CapturedStderr : public CapturedDescriptor {
public:
    CapturedStderr() : CapturedDescriptor(2) {}
};

// What `action` prints on standard output.
inline std::string printedBy(const std::function<void()>& action) {
    CapturedDescriptor stdoutFile(1);
    action();
    return stdoutFile.text();
}

}  // namespace quorvel::testing
