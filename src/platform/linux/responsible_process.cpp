#include "platform/linux/responsible_process.h"

#include <charconv>
#include <sstream>
#include <utility>
#include <vector>

#include "base/integer_text.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform {
namespace {

using namespace linux_proc;

constexpr size_t kStartTimeField = 19;  // field 22 of stat, counted from field 3
// Hosts with thousands of mounts (snaps, containers) outgrow the default bound.
constexpr size_t kMountinfoLimit = 16u << 20;
// A cgroup file is a few short lines; the desktop backend always read it this bounded.
constexpr size_t kCgroupLimit = 64u << 10;

std::optional<unsigned long long> startTime(int32_t pid) {
    auto fields = statFieldsAfterName(pid);
    if (!fields || fields->size() <= kStartTimeField) return std::nullopt;
    auto started = parseUInt64((*fields)[kStartTimeField]);
    return started ? std::optional<unsigned long long>(*started) : std::nullopt;
}

// Unescapes the octal escapes of a mountinfo path ("\040" for a blank).
std::string mountinfoPath(std::string_view field) {
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4) {
            unsigned value = 0;
            auto octal = field.substr(i + 1, 3);
            auto [end, error] = std::from_chars(octal.data(), octal.data() + 3, value, 8);
            if (error == std::errc() && end == octal.data() + 3 && value < 256) {
                path.push_back(char(value));
                i += 3;
                continue;
            }
        }
        path.push_back(field[i]);
    }
    return path;
}

}  // namespace

std::optional<std::string> cgroupPathOf(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    auto content = readFile(procPath(pid, "cgroup"), kCgroupLimit);
    if (!content) return std::nullopt;
    std::istringstream lines(*content);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) == 0) return line.substr(3);
    }
    return std::nullopt;
}

std::optional<std::string> cgroup2Mount() {
    auto content = readFile("/proc/self/mountinfo", kMountinfoLimit);
    if (!content) return std::nullopt;
    std::istringstream lines(*content);
    for (std::string line; std::getline(lines, line);) {
        // "... mount-point options [optional fields] - fstype source super-options"
        auto separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream after(line.substr(separator + 3));
        std::string fstype;
        after >> fstype;
        if (fstype != "cgroup2") continue;
        std::istringstream before(line.substr(0, separator));
        std::string id, parentId, device, root, mountPoint;
        before >> id >> parentId >> device >> root >> mountPoint;
        return mountinfoPath(mountPoint);
    }
    return std::nullopt;
}

int32_t responsibleProcess(int32_t pid) {
    auto cgroup = cgroupPathOf(pid);
    if (!cgroup) return 0;
    auto slash = cgroup->rfind('/');
    std::string_view unit = slash == std::string::npos ? std::string_view(*cgroup)
                                                       : std::string_view(*cgroup).substr(slash + 1);
    if (!isAppUnitName(unit)) return 0;
    auto mount = cgroup2Mount();
    if (!mount) return 0;
    auto members = readFile(*mount + *cgroup + "/cgroup.procs");
    if (!members) return 0;

    // The oldest member; equal start times go to the lower pid.
    std::optional<std::pair<unsigned long long, int32_t>> oldest;
    std::istringstream lines(*members);
    for (std::string line; std::getline(lines, line);) {
        auto member = parseInt32(line);
        if (!member || *member <= 0) continue;
        auto started = startTime(*member);
        if (!started) continue;
        std::pair<unsigned long long, int32_t> candidate{*started, *member};
        if (!oldest || candidate < *oldest) oldest = candidate;
    }
    return oldest ? oldest->second : 0;
}

}  // namespace quorvel::platform
