// The responsible process of an application on Linux: the oldest process of
// the flatpak instance's or systemd app unit's cgroup the process runs in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// isAppUnitName and unescapedUnitName: the shared unit-name parser.
#include "platform/linux/unit_name.h"

namespace quorvel::platform {

// The cgroup v2 path of `pid` (the "0::" line), nothing when unreadable.
std::optional<std::string> cgroupPathOf(int32_t pid);
// Where cgroup2 is mounted, from /proc/self/mountinfo.
std::optional<std::string> cgroup2Mount();

// The oldest process of the app unit `pid` runs in; 0 when `pid` runs in no
// app unit or nothing can be read. May answer `pid` itself.
int32_t responsibleProcess(int32_t pid);

}  // namespace quorvel::platform
