// Windows from sway over its IPC socket ($SWAYSOCK).
#pragma once

#include <chrono>
#include <string>

#include "platform/desktop.h"

namespace quorvel::platform::sway {

class SwayWindows : public NativeWindowSource {
public:
    // A compositor that hangs costs one tick at most `limit`.
    explicit SwayWindows(std::string socketPath, std::chrono::milliseconds limit = std::chrono::milliseconds(250));
    std::optional<std::vector<NativeWindow>> windows() override;

private:
    std::string socketPath_;
    std::chrono::milliseconds limit_;
};

}  // namespace quorvel::platform::sway
