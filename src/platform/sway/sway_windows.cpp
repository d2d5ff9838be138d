#include "platform/sway/sway_windows.h"

#include "platform/sway/sway_ipc.h"
#include "platform/sway/sway_tree.h"

namespace quorvel::platform::sway {

// Thousands of windows fit in a few megabytes of tree.
constexpr size_t kMaxTree = 8u << 20;

SwayWindows::SwayWindows(std::string socketPath, std::chrono::milliseconds limit)
    : socketPath_(std::move(socketPath)), limit_(limit) {}

std::optional<std::vector<NativeWindow>> SwayWindows::windows() {
    auto tree = swayRequest(socketPath_, kGetTree, "", limit_, kMaxTree);
    if (!tree) return std::nullopt;
    return treeWindows(*tree);
}

}  // namespace quorvel::platform::sway
