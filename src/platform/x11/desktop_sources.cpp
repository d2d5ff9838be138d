#include "platform/x11/desktop_sources.h"

#include <algorithm>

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

AppIdentity LiveSources::identity(int32_t pid) {
    // One read tells this process from a later one with its pid.
    auto started = linux_proc::startTimeOf(pid);
    if (!started) return {};
    std::lock_guard lock(identityMutex_);
    if (auto known = identities_.find(pid); known != identities_.end() && known->second.started == *started)
        return known->second.identity;
    AppIdentity identity = appIdentity(pid, *started, environments_);
    if (linux_proc::startedBefore(*started, linux_proc::ProcessEnvironments::kSettled))
        identities_[pid] = KnownIdentity{*started, identity};
    return identity;
}

std::vector<int32_t> LiveSources::processIDs() {
    auto pids = linux_proc::allProcessIDs();
    // The whole table at hand: what was kept of processes gone is dropped.
    environments_.keepOnly(pids);
    std::lock_guard lock(identityMutex_);
    for (auto known = identities_.begin(); known != identities_.end();) {
        if (std::binary_search(pids.begin(), pids.end(), known->first))
            ++known;
        else
            known = identities_.erase(known);
    }
    return pids;
}

bool LiveSources::exists(int32_t pid) { return linux_proc::processExists(pid); }

}  // namespace quorvel::platform::x11
