#include "platform/x11/desktop_sources.h"

#include "platform/linux/proc_files.h"

namespace quorvel::platform::x11 {

LiveSources::LiveSources(std::optional<std::string> displayName)
    : display_(displayName),
      compoundText_(X11Connection(displayName).displayName()),
      environments_(identityVariables()) {}

std::optional<DisplayWindows> LiveSources::windows() {
    std::lock_guard lock(displayMutex_);
    if (display_.displayName().empty()) return DisplayWindows{};
    return scanDisplay(display_, compoundText_);
}

AppIdentity LiveSources::identity(int32_t pid) { return appIdentity(pid, environments_); }

std::vector<int32_t> LiveSources::processIDs() {
    auto pids = linux_proc::allProcessIDs();
    // The whole table at hand: the environments of processes gone are dropped.
    environments_.keepOnly(pids);
    return pids;
}

bool LiveSources::exists(int32_t pid) { return linux_proc::processExists(pid); }

}  // namespace quorvel::platform::x11
