#include "platform/linux/sandbox_pid.h"

#include <unistd.h>

#include <sstream>
#include <string_view>

#include "base/integer_text.h"
#include "platform/linux/proc_files.h"
#include "platform/linux/responsible_process.h"

namespace quorvel::platform {

std::vector<int32_t> namespaceProcessIds(int32_t pid) {
    std::vector<int32_t> pids;
    if (pid <= 0) return pids;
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

std::optional<uint64_t> pidNamespaceOf(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    char target[64];
    ssize_t n = ::readlink(linux_proc::procPath(pid, "ns/pid").c_str(), target, sizeof target - 1);
    constexpr std::string_view prefix = "pid:[";
    std::string_view link(target, n > 0 ? size_t(n) : 0);
    if (link.size() <= prefix.size() + 1 || link.substr(0, prefix.size()) != prefix || link.back() != ']')
        return std::nullopt;
    auto inode = parseUInt64(std::string(link.substr(prefix.size(), link.size() - prefix.size() - 1)));
    return inode ? std::optional<uint64_t>(*inode) : std::nullopt;
}

int32_t sandboxProcess(int32_t credential, int32_t claimed) {
    auto own = namespaceProcessIds(credential);
    if (own.empty()) return 0;
    if (claimed <= 0 || claimed == own.back()) return credential;
    // On the host, a claim could name anybody: it names nobody.
    if (own.size() == 1) return 0;
    auto sandbox = pidNamespaceOf(credential);
    if (!sandbox) return 0;
    for (int32_t pid : linux_proc::allProcessIDs()) {
        auto nested = namespaceProcessIds(pid);
        if (nested.size() != own.size() || nested.back() != claimed) continue;
        if (pidNamespaceOf(pid) == sandbox) return pid;
    }
    return 0;
}

int32_t claimedWithin(int32_t credential, int32_t claimed) {
    int32_t chosen = sandboxProcess(credential, claimed);
    return chosen != 0 ? chosen : credential;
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

}  // namespace quorvel::platform
