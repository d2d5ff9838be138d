#include "platform/hyprland/hyprland_windows.h"

#include <sys/stat.h>

#include "platform/hyprland/hyprland_clients.h"
#include "platform/local_socket.h"

namespace quorvel::platform::hyprland {
namespace {

constexpr size_t kMaxAnswer = 8u << 20;

bool isSocket(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::optional<std::string> requestSocket(const std::string& runtimeDirectory, const std::string& signature) {
    // The signature names a folder: it may not climb out of it.
    if (signature.empty() || signature.find('/') != std::string::npos || signature == "." || signature == "..")
        return std::nullopt;
    if (!runtimeDirectory.empty()) {
        std::string path = runtimeDirectory + "/hypr/" + signature + "/.socket.sock";
        if (isSocket(path)) return path;
    }
    std::string legacy = "/tmp/hypr/" + signature + "/.socket.sock";
    if (isSocket(legacy)) return legacy;
    return std::nullopt;
}

HyprlandWindows::HyprlandWindows(std::string socketPath, std::chrono::milliseconds limit,
                                 std::chrono::milliseconds hungPause)
    : socketPath_(std::move(socketPath)), limit_(limit), hungPause_(hungPause) {}

std::optional<std::vector<NativeWindow>> HyprlandWindows::windows() { return windowsBy(PeerDeadline{}); }

std::optional<std::vector<NativeWindow>> HyprlandWindows::windowsBy(PeerDeadline deadline) {
    auto start = std::chrono::steady_clock::now();
    if (start < hungUntil_) return std::nullopt;
    auto until = start + limit_;
    if (deadline != PeerDeadline{}) until = std::min(until, deadline);
    if (until <= start) return std::nullopt;
    std::optional<std::string> answer;
    {
        // Closed at once: Hyprland stalls while a request connection stays open.
        LocalSocket socket(socketPath_, until);
        if (socket.connected() && socket.sendAll("j/clients")) answer = socket.receiveToEnd(kMaxAnswer);
    }
    if (!answer) {
        // Only a compositor that had its whole own limit counts as hung.
        if (std::chrono::steady_clock::now() - start >= limit_) hungUntil_ = start + hungPause_;
        return std::nullopt;
    }
    return clientWindows(*answer);
}

}  // namespace quorvel::platform::hyprland
