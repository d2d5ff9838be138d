#include "platform/browser/browser_processes.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "platform/browser/browser_profile.h"

namespace quorvel::platform::browser {
namespace {

// Chromium's helpers carry --type=, Firefox's -contentproc.
bool isHelper(ProcessFacts& processes, int32_t pid) {
    auto arguments = processes.commandLine(pid);
    if (switchValue(arguments, "--type=")) return true;
    return std::find(arguments.begin(), arguments.end(), "-contentproc") != arguments.end();
}

// Browser trees are shallow (browser, zygote, renderer); the bound only
// guards against a parent loop read across a pid reuse.
constexpr int kMaxClimb = 64;

bool isAtOrBelow(const ProcessFacts& processes, int32_t pid, int32_t top) {
    for (int step = 0; step < kMaxClimb && pid > 1; ++step) {
        if (pid == top) return true;
        pid = processes.parentOf(pid);
    }
    return false;
}

}  // namespace

std::vector<int32_t> browserProcesses(Desktop& desktop, ProcessFacts& processes, const std::string& applicationId) {
    std::set<int32_t> pids;
    for (const auto& application : desktop.runningApplications(applicationId))
        pids.insert(application.processIdentifier);
    std::string wanted = lowercased(applicationId);
    for (int32_t pid : processes.processIDs()) {
        if (pids.count(pid)) continue;
        std::string name = lowercased(processes.shortName(pid));
        if (name == wanted || (!name.empty() && lowercased(processes.executableName(pid)) == wanted)) pids.insert(pid);
    }
    return std::vector<int32_t>(pids.begin(), pids.end());
}

std::optional<int32_t> mainBrowserProcess(ProcessFacts& processes, const std::vector<int32_t>& pids) {
    std::vector<int32_t> candidates;
    std::set<int32_t> helperParents;
    for (int32_t pid : pids) {
        if (processes.commandLine(pid).empty()) continue;
        if (isHelper(processes, pid))
            helperParents.insert(processes.parentOf(pid));
        else
            candidates.push_back(pid);
    }
    for (int32_t pid : candidates)
        if (helperParents.count(pid)) return pid;
    if (!candidates.empty()) return candidates.front();
    return std::nullopt;
}

std::vector<int32_t> instanceProcesses(ProcessFacts& processes, const std::vector<int32_t>& pids, int32_t member) {
    std::set<int32_t> known(pids.begin(), pids.end());
    int32_t top = member;
    int32_t current = member;
    for (int step = 0; step < kMaxClimb && current > 1; ++step) {
        if (known.count(current) && !isHelper(processes, current)) {
            top = current;
            break;
        }
        current = processes.parentOf(current);
    }
    std::vector<int32_t> instance;
    for (int32_t pid : pids)
        if (isAtOrBelow(processes, pid, top)) instance.push_back(pid);
    return instance;
}

}  // namespace quorvel::platform::browser
