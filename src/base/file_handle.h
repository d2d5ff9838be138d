// A file handle that writes each block completely and directly to its
// descriptor, never through a buffered stream.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    int fd() const { return fd_; }
    // Retries on EINTR and short writes; false when the descriptor refuses.
    bool write(const void* data, size_t size) const;
    bool write(std::string_view text) const { return write(text.data(), text.size()); }

private:
    int fd_;
};

}  // namespace quorvel
