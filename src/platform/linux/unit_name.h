// The one parser of systemd unit names as /proc/PID/cgroup shows them, for
// the Linux process table and the desktop backends alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

// "\xNN" escapes of a systemd unit name, decoded.
std::string unescapedUnitName(std::string_view unit);
// True for the last path component of an application's cgroup, named by the
// desktop convention: app-flatpak-<id>-<n>.scope,
// app-[<launcher>-]<app-id>-<random>.scope or
// app-[<launcher>-]<app-id>[@<random>].service (escapes as systemd writes them).
bool isAppUnitName(std::string_view unit);
// The app id in a systemd unit name that follows the desktop convention:
// app-[<launcher>-]<id>-<random>.scope or app-[<launcher>-]<id>[@<random>].service.
// Stricter than isAppUnitName: at most one launcher part, and the name is
// split at its dashes before the escapes are decoded (an escaped dash stays
// inside its part).
std::optional<std::string> appIdFromUnitName(const std::string& unit);

}  // namespace quorvel::platform
