#include "base/file_handle.h"

#include <unistd.h>

#include <cerrno>

namespace quorvel {

bool FileHandle::write(const void* data, size_t size) const {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

}  // namespace quorvel
