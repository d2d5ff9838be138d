// Desktop entries (.desktop files) as the desktop backend reads them: any
// file gives a name in well-formed UTF-8, or nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vault/input_text.h"
#include "platform/x11/desktop_entries.h"

namespace {

// One file, rewritten for every input.
const std::string& entryPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/quorvel-fuzz-entry-XXXXXX.desktop";
        int fd = ::mkstemps(pattern, 8);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = entryPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    auto name = quorvel::platform::x11::entryNameForFile(path);
    if (name && !quorvel::isWellFormedUTF8(*name)) std::abort();
    return 0;
}
