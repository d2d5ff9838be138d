// A process's application identifier, the way Linux desktops record it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/process_environments.h"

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
// The environment comes through `environments`, read once per process.
AppIdentity appIdentity(int32_t pid, linux_proc::ProcessEnvironments& environments);
// The same for a process whose start time the caller has just read.
AppIdentity appIdentity(int32_t pid, unsigned long long started, linux_proc::ProcessEnvironments& environments);
// The environment variables appIdentity looks at.
std::vector<std::string> identityVariables();

}  // namespace quorvel::platform::x11
