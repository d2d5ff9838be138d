// The compositors' window lists: sway's get_tree answer and Hyprland's
// j/clients answer. Any text is a list of windows owned by positive pids,
// with app ids and titles in well-formed UTF-8, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/hyprland/hyprland_clients.h"
#include "platform/sway/sway_tree.h"
#include "vault/input_text.h"

using quorvel::platform::NativeWindow;

namespace {

void check(const std::optional<std::vector<NativeWindow>>& windows) {
    if (!windows) return;
    for (const auto& window : *windows) {
        if (window.ownerPID <= 0) std::abort();
        if (!quorvel::isWellFormedUTF8(window.appId) || !quorvel::isWellFormedUTF8(window.title)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string answer(reinterpret_cast<const char*>(data), size);
    check(quorvel::platform::sway::treeWindows(answer));
    check(quorvel::platform::hyprland::clientWindows(answer));
    return 0;
}
