// A process's application identifier, the way Linux desktops record it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::platform::x11 {

struct AppIdentity {
    std::optional<std::string> id;           // as the desktop spells it
    std::optional<std::string> desktopFile;  // the launcher's desktop entry path, when it said so
};

// The app id in a systemd unit name that follows the desktop convention:
// app-[<launcher>-]<id>-<random>.scope or app-[<launcher>-]<id>[@<random>].service.
std::optional<std::string> appIdFromUnitName(const std::string& unit);

// First that answers: the app unit or flatpak scope in /proc/PID/cgroup, the
// desktop entry a GIO launcher started the process from, CHROME_DESKTOP.
AppIdentity appIdentity(int32_t pid);

}  // namespace quorvel::platform::x11
