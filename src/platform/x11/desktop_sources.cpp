#include "platform/x11/desktop_sources.h"

#include <time.h>
#include <unistd.h>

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

namespace {

// How long ago, in clock ticks, the system booted: the clock of start times.
std::optional<unsigned long long> ticksSinceBoot() {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) return std::nullopt;
    return (unsigned long long)(now.tv_sec) * (unsigned long long)(perSecond) +
           (unsigned long long)(now.tv_nsec) * (unsigned long long)(perSecond) / 1000000000ull;
}

}  // namespace

AppIdentity LiveSources::identity(int32_t pid) {
    // One read tells this process from a later one with its pid.
    auto started = linux_proc::startTimeOf(pid);
    if (!started) return {};
    std::lock_guard lock(identityMutex_);
    if (auto known = identities_.find(pid); known != identities_.end() && known->second.started == *started)
        return known->second.identity;
    AppIdentity identity = appIdentity(pid, *started, environments_);
    auto now = ticksSinceBoot();
    long perSecond = sysconf(_SC_CLK_TCK);
    if (now && perSecond > 0 && *now >= *started + (unsigned long long)(kSettled.count() * perSecond))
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
