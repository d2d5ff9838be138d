#include "platform/linux/process_environments.h"

#include <algorithm>
#include <string_view>

#include "platform/linux/proc_files.h"

namespace quorvel::platform::linux_proc {

ProcessEnvironments::Reader ProcessEnvironments::procReader() {
    return {[](int32_t pid) { return readFile(procPath(pid, "environ")); }, &startTimeOf,
            [](unsigned long long started) { return startedBefore(started, kSettled); }};
}

ProcessEnvironments::ProcessEnvironments(std::vector<std::string> names, Reader reader)
    : names_(std::move(names)), reader_(std::move(reader)) {}

std::optional<ProcessEnvironments::Variables> ProcessEnvironments::of(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    // A process that is gone (or not ours to see) has no start time: nothing
    // is kept for it.
    auto started = reader_.startTime(pid);
    if (!started) return std::nullopt;
    return of(pid, *started);
}

std::optional<ProcessEnvironments::Variables> ProcessEnvironments::of(int32_t pid, unsigned long long started) {
    if (pid <= 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (auto known = entries_.find(pid); known != entries_.end() && known->second.started == started)
        return known->second.variables;

    Entry entry{started, std::nullopt};
    if (auto bytes = reader_.environ(pid)) {
        entry.variables.emplace();
        std::string_view rest(*bytes);
        while (!rest.empty()) {
            std::string_view item = rest.substr(0, rest.find('\0'));
            rest.remove_prefix(std::min(rest.size(), item.size() + 1));
            auto equals = item.find('=');
            if (equals == std::string_view::npos) continue;
            std::string name(item.substr(0, equals));
            // The first definition wins, as getenv finds it.
            if (std::find(names_.begin(), names_.end(), name) != names_.end())
                entry.variables->try_emplace(std::move(name), item.substr(equals + 1));
        }
    }
    if (!reader_.settled(started)) return entry.variables;
    auto& kept = entries_[pid] = std::move(entry);
    return kept.variables;
}

void ProcessEnvironments::keepOnly(const std::vector<int32_t>& live) {
    std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (std::binary_search(live.begin(), live.end(), entry->first))
            ++entry;
        else
            entry = entries_.erase(entry);
    }
}

}  // namespace quorvel::platform::linux_proc
