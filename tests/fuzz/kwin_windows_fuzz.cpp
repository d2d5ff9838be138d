// The window list our KWin script calls back with: any text is a list of
// windows owned by positive pids, with app ids and titles in well-formed
// UTF-8, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/kwin/window_list.h"
#include "vault/input_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto windows = quorvel::platform::kwin::scriptWindows(std::string(reinterpret_cast<const char*>(data), size));
    if (!windows) return 0;
    for (const auto& window : *windows) {
        if (window.ownerPID <= 0) std::abort();
        if (!quorvel::isWellFormedUTF8(window.appId) || !quorvel::isWellFormedUTF8(window.title)) std::abort();
    }
    return 0;
}
