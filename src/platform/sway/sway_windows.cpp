#include "platform/sway/sway_windows.h"

#include <algorithm>

#include "platform/sway/sway_ipc.h"
#include "platform/sway/sway_tree.h"

namespace quorvel::platform::sway {

// Thousands of windows fit in a few megabytes of tree.
constexpr size_t kMaxTree = 8u << 20;

SwayWindows::SwayWindows(std::string socketPath, std::chrono::milliseconds limit, std::chrono::milliseconds hungPause)
    : socketPath_(std::move(socketPath)), limit_(limit), hungPause_(hungPause) {}

std::optional<std::vector<NativeWindow>> SwayWindows::windows() { return windowsBy(PeerDeadline{}); }

std::optional<std::vector<NativeWindow>> SwayWindows::windowsBy(PeerDeadline deadline) {
    auto start = std::chrono::steady_clock::now();
    if (start < hungUntil_) return std::nullopt;
    auto limit = limit_;
    if (deadline != PeerDeadline{})
        limit = std::min(limit, std::chrono::floor<std::chrono::milliseconds>(deadline - start));
    if (limit <= std::chrono::milliseconds(0)) return std::nullopt;
    auto tree = swayRequest(socketPath_, kGetTree, "", limit, kMaxTree);
    if (!tree) {
        // Only a compositor that had its whole own limit counts as hung.
        if (std::chrono::steady_clock::now() - start >= limit_) hungUntil_ = start + hungPause_;
        return std::nullopt;
    }
    return treeWindows(*tree);
}

}  // namespace quorvel::platform::sway
