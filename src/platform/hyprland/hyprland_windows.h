// Windows from Hyprland over its request socket
// ($XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket.sock).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace quorvel::platform::hyprland {

// The request socket of the instance, where it exists (older releases kept
// it under /tmp/hypr); nothing otherwise.
std::optional<std::string> requestSocket(const std::string& runtimeDirectory, const std::string& signature);

class HyprlandWindows : public NativeWindowSource {
public:
    // Hyprland answers requests on its main thread: a hang costs at most
    // `limit` once, and the compositor is then left alone for `hungPause`.
    explicit HyprlandWindows(std::string socketPath, std::chrono::milliseconds limit = std::chrono::milliseconds(200),
                             std::chrono::milliseconds hungPause = std::chrono::seconds(10));
    std::optional<std::vector<NativeWindow>> windows() override;
    std::optional<std::vector<NativeWindow>> windowsBy(PeerDeadline deadline) override;

private:
    std::string socketPath_;
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds hungPause_;
    std::chrono::steady_clock::time_point hungUntil_{};
};

}  // namespace quorvel::platform::hyprland
