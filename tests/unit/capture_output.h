// Redirects `out` (and, when asked, standard error) into memory files for one test.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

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

class CapturedStderr {
public:
    CapturedStderr() : fd_(memfd_create("quorvel-err", 0)), saved_(dup(2)) { dup2(fd_, 2); }
    ~CapturedStderr() {
        dup2(saved_, 2);
        close(saved_);
        close(fd_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    std::string text() const { return contentsOf(fd_); }

private:
    int fd_;
    int saved_;
};

}  // namespace quorvel::testing
