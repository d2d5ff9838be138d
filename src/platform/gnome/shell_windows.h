// Windows from GNOME Shell, through the project's Shell extension
// (data/gnome-shell/): GNOME lets no ordinary client read its window list,
// so the extension serves it read-only on the session bus.
#pragma once

#include <chrono>
#include <string>

#include "platform/desktop.h"
#include "platform/gnome/session_bus.h"

namespace quorvel::platform::gnome {

constexpr const char* kExtensionBusName = "org.quorvel.AudioWindows";
constexpr const char* kExtensionPath = "/org/quorvel/AudioWindows";
constexpr const char* kExtensionInterface = "org.quorvel.AudioWindows";
constexpr const char* kShellBusName = "org.gnome.Shell";

class ShellWindows : public NativeWindowSource {
public:
    // A session bus or shell that hangs costs at most `limit` once, and is
    // then left alone for `hungPause`.
    explicit ShellWindows(std::string busAddress, std::chrono::milliseconds limit = std::chrono::milliseconds(250),
                          std::chrono::milliseconds hungPause = std::chrono::seconds(10));
    // Nothing unless the extension's name is owned by GNOME Shell itself
    // and it answers in time.
    std::optional<std::vector<NativeWindow>> windows() override;

private:
    SessionBus bus_;
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds hungPause_;
    std::chrono::steady_clock::time_point hungUntil_{};
};

}  // namespace quorvel::platform::gnome
