#include "platform/linux/proc_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <sstream>
#include <string_view>

#include "base/integer_text.h"

namespace quorvel::platform::linux_proc {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

// Bounded, so a file that never ends (or a huge one) cannot exhaust memory.
std::optional<std::string> readFile(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    bool failed = false;
    while (bytes.size() < maxBytes) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (n == 0) break;
        if (n < 0) {
            failed = true;
            break;
        }
        bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return bytes;
}

std::string procPath(int32_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

std::optional<std::vector<std::string>> statFieldsAfterName(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    auto stat = readFile(procPath(pid, "stat"));
    if (!stat) return std::nullopt;
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat->substr(close + 1));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
    return fields;
}

std::optional<unsigned long long> startTimeOf(int32_t pid) {
    // Asked of every process on each look: one read, no copies.
    if (pid <= 0) return std::nullopt;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The start time ends well within this: a name of at most 64 bytes, then
    // 20 numbers.
    char buffer[1024];
    ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0) return std::nullopt;
    std::string_view text(buffer, size_t(length));
    auto nameEnd = text.rfind(')');
    if (nameEnd == std::string_view::npos) return std::nullopt;
    text.remove_prefix(nameEnd + 1);
    constexpr size_t kStartTimeField = 19;  // field 22, counted from field 3
    for (size_t field = 0;; ++field) {
        auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        text.remove_prefix(start);
        auto token = text.substr(0, text.find(' '));
        if (field == kStartTimeField) {
            auto started = parseUInt64(token);
            return started ? std::optional<unsigned long long>(*started) : std::nullopt;
        }
        text.remove_prefix(token.size());
    }
}

bool startedBefore(unsigned long long started, std::chrono::seconds age) {
    // Start times count clock ticks since boot, suspended time included.
    timespec now{};
    long perSecond = ::sysconf(_SC_CLK_TCK);
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0 || perSecond <= 0) return false;
    auto ticksPerSecond = (unsigned long long)(perSecond);
    unsigned long long ticks = (unsigned long long)(now.tv_sec) * ticksPerSecond +
                               (unsigned long long)(now.tv_nsec) * ticksPerSecond / 1000000000ull;
    return ticks >= started + (unsigned long long)(age.count()) * ticksPerSecond;
}

bool processExists(int32_t pid) {
    if (pid <= 0) return false;
    struct stat info {};
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0;
}

std::vector<int32_t> allProcessIDs() {
    std::vector<int32_t> pids;
    std::unique_ptr<DIR, DirCloser> dir(opendir("/proc"));
    if (!dir) return pids;
    while (dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (!*name || !std::all_of(name, name + std::char_traits<char>::length(name), [](char c) {
                return c >= '0' && c <= '9';
            }))
            continue;
        int32_t value = parseInt32(name).value_or(0);
        if (value > 0) pids.push_back(value);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<std::string> environmentVariable(int32_t pid, const std::string& name) {
    auto bytes = readFile(procPath(pid, "environ"));
    if (!bytes) return std::nullopt;
    std::string prefix = name + "=";
    for (const auto& entry : nulSeparated(*bytes))
        if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
    return std::nullopt;
}

std::vector<std::string> nulSeparated(const std::string& bytes) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        items.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::vector<std::string> commandLine(int32_t pid) {
    auto bytes = readFile(procPath(pid, "cmdline"));
    return bytes ? nulSeparated(*bytes) : std::vector<std::string>{};
}

std::string executableName(int32_t pid) {
    char target[4096];
    ssize_t n = ::readlink(procPath(pid, "exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    std::string path(target, size_t(n));
    return path.substr(path.rfind('/') + 1);
}

}  // namespace quorvel::platform::linux_proc
