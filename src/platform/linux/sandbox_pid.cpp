#include "platform/linux/sandbox_pid.h"

#include <unistd.h>

#include <sstream>
#include <string_view>

#include "platform/linux/proc_files.h"
#include "platform/linux/responsible_process.h"

namespace quorvel::platform {
namespace {

std::string shortName(int32_t pid) {
    auto comm = linux_proc::readFile(linux_proc::procPath(pid, "comm"));
    if (!comm) return "";
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    return *comm;
}

std::string executableBaseName(int32_t pid) {
    char target[4096];
    ssize_t n = ::readlink(linux_proc::procPath(pid, "exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    std::string path(target, size_t(n));
    return path.substr(path.rfind('/') + 1);
}

// The kernel keeps 15 bytes of a name; the executable's name is whole.
bool namedAs(int32_t pid, const std::string& binary) {
    if (binary.empty()) return true;
    std::string name = shortName(pid);
    if (!name.empty() && name == binary.substr(0, 15)) return true;
    return executableBaseName(pid) == binary;
}

}  // namespace

std::vector<int32_t> namespaceProcessIds(int32_t pid) {
    std::vector<int32_t> pids;
    auto status = linux_proc::readFile(linux_proc::procPath(pid, "status"));
    if (!status) return pids;
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);) {
        // A zombie records nothing, and keeps its pids until reaped.
        if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return {};
        if (line.rfind("NSpid:", 0) != 0) continue;
        std::istringstream fields(line.substr(6));
        for (long value; fields >> value;) pids.push_back(int32_t(value));
        break;
    }
    return pids;
}

std::string flatpakApplicationId(int32_t pid) {
    auto path = cgroupPathOf(pid);
    if (!path) return "";
    std::string unit = unescapedUnitName(path->substr(path->rfind('/') + 1));
    constexpr std::string_view prefix = "app-flatpak-", suffix = ".scope";
    if (unit.rfind(prefix, 0) != 0 || unit.size() <= prefix.size() + suffix.size() ||
        unit.compare(unit.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "";
    std::string rest = unit.substr(prefix.size(), unit.size() - prefix.size() - suffix.size());
    size_t dash = rest.rfind('-');
    if (dash == std::string::npos || dash == 0) return "";
    return rest.substr(0, dash);
}

int32_t hostProcessId(const ReportedProcess& reported) {
    if (reported.pid <= 0) return reported.pid;
    // Without a name or an id to check, the reported pid is all there is.
    if (reported.binary.empty() && reported.appId.empty()) return reported.pid;
    auto own = namespaceProcessIds(reported.pid);
    if (own.size() == 1 && namedAs(reported.pid, reported.binary)) return reported.pid;

    int32_t found = 0;
    for (int32_t pid : linux_proc::allProcessIDs()) {
        auto nested = namespaceProcessIds(pid);
        if (nested.size() < 2 || nested.back() != reported.pid) continue;
        if (!namedAs(pid, reported.binary)) continue;
        if (!reported.appId.empty() && flatpakApplicationId(pid) != reported.appId) continue;
        // Two sandboxes that both fit: no way to tell which one spoke.
        if (found != 0) return reported.pid;
        found = pid;
    }
    return found != 0 ? found : reported.pid;
}

}  // namespace quorvel::platform
