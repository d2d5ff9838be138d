#include "platform/browser/browser_processes.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "base/integer_text.h"
#include "base/text.h"
#include "platform/browser/browser_profile.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform::browser {
namespace {

using linux_proc::commandLine;
using linux_proc::executableName;
using linux_proc::readFile;

std::string shortName(int32_t pid) {
    auto bytes = readFile("/proc/" + std::to_string(pid) + "/comm", 256);
    if (!bytes) return "";
    std::string name = *bytes;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

int32_t parentOf(int32_t pid) {
    // State, then the parent's pid.
    auto fields = linux_proc::statFieldsAfterName(pid);
    if (!fields || fields->size() < 2) return 0;
    return parseInt32((*fields)[1]).value_or(0);
}

// Chromium's helpers carry --type=, Firefox's -contentproc.
bool isHelper(int32_t pid) {
    auto arguments = commandLine(pid);
    if (switchValue(arguments, "--type=")) return true;
    for (const auto& argument : arguments)
        if (argument == "-contentproc") return true;
    return false;
}

// Browser trees are shallow (browser, zygote, renderer); the bound only
// guards against a parent loop read across a pid reuse.
constexpr int kMaxClimb = 64;

bool isAtOrBelow(int32_t pid, int32_t top) {
    for (int step = 0; step < kMaxClimb && pid > 1; ++step) {
        if (pid == top) return true;
        pid = parentOf(pid);
    }
    return false;
}

}  // namespace

std::vector<int32_t> browserProcesses(Desktop& desktop, const std::string& applicationId) {
    std::set<int32_t> pids;
    for (const auto& application : desktop.runningApplications(applicationId))
        pids.insert(application.processIdentifier);
    std::string wanted = lowercased(applicationId);
    for (int32_t pid : linux_proc::allProcessIDs()) {
        if (pids.count(pid)) continue;
        std::string name = lowercased(shortName(pid));
        if (name == wanted || (!name.empty() && lowercased(executableName(pid)) == wanted)) pids.insert(pid);
    }
    return std::vector<int32_t>(pids.begin(), pids.end());
}

std::optional<int32_t> mainBrowserProcess(const std::vector<int32_t>& pids) {
    std::vector<int32_t> candidates;
    std::set<int32_t> helperParents;
    for (int32_t pid : pids) {
        if (commandLine(pid).empty()) continue;
        if (isHelper(pid))
            helperParents.insert(parentOf(pid));
        else
            candidates.push_back(pid);
    }
    for (int32_t pid : candidates)
        if (helperParents.count(pid)) return pid;
    if (!candidates.empty()) return candidates.front();
    return std::nullopt;
}

std::vector<int32_t> instanceProcesses(const std::vector<int32_t>& pids, int32_t member) {
    std::set<int32_t> known(pids.begin(), pids.end());
    int32_t top = member;
    int32_t current = member;
    for (int step = 0; step < kMaxClimb && current > 1; ++step) {
        if (known.count(current) && !isHelper(current)) {
            top = current;
            break;
        }
        current = parentOf(current);
    }
    std::vector<int32_t> instance;
    for (int32_t pid : pids)
        if (isAtOrBelow(pid, top)) instance.push_back(pid);
    return instance;
}

}  // namespace quorvel::platform::browser
