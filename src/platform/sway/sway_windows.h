// Windows from sway over its IPC socket ($SWAYSOCK).
#pragma once

#include <chrono>
#include <string>

#include "platform/desktop.h"

namespace quorvel::platform::sway {

class SwayWindows : public NativeWindowSource {
public:
    // A compositor that hangs costs at most `limit` once, and is then left
    // alone for `hungPause`.
    explicit SwayWindows(std::string socketPath, std::chrono::milliseconds limit = std::chrono::milliseconds(200),
                         std::chrono::milliseconds hungPause = std::chrono::seconds(10));
    std::optional<std::vector<NativeWindow>> windows() override;
    std::optional<std::vector<NativeWindow>> windowsBy(PeerDeadline deadline) override;

private:
    std::string socketPath_;
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds hungPause_;
    std::chrono::steady_clock::time_point hungUntil_{};
};

}  // namespace quorvel::platform::sway
