// A process's application identifier, the way Linux desktops record it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/unit_name.h"

namespace quorvel::platform::x11 {

struct AppIdentity {
    std::optional<std::string> id;           // as the desktop spells it
    std::optional<std::string> desktopFile;  // the launcher's desktop entry path, when it said so
};

// The unit-name parser is the Linux one, shared with the process table.
using platform::appIdFromUnitName;

// First that answers: the app unit or flatpak scope in /proc/PID/cgroup, the
// desktop entry a GIO launcher started the process from, CHROME_DESKTOP.
AppIdentity appIdentity(int32_t pid);

}  // namespace quorvel::platform::x11
