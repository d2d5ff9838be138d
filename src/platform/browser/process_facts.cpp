#include "platform/browser/process_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "base/integer_text.h"
#include "platform/linux/process_environments.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform::browser {
namespace {

// Fields after the name, counted from the state (field 3 of stat).
constexpr size_t kParentField = 1;
constexpr size_t kStartTimeField = 19;
constexpr size_t kCodeStartField = 23;
constexpr size_t kCodeEndField = 24;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool sameProgram(const ProcessFacts::Stat& a, const ProcessFacts::Stat& b) {
    return a.started == b.started && a.shortName == b.shortName && a.codeStart == b.codeStart &&
           a.codeEnd == b.codeEnd;
}

}  // namespace

std::optional<ProcessFacts::Stat> ProcessFacts::parseStat(std::string_view text) {
    auto nameStart = text.find('(');
    auto nameEnd = text.rfind(')');
    if (nameStart == std::string_view::npos || nameEnd == std::string_view::npos || nameEnd < nameStart)
        return std::nullopt;
    Stat stat;
    stat.shortName = std::string(text.substr(nameStart + 1, nameEnd - nameStart - 1));
    text.remove_prefix(nameEnd + 1);
    bool parent = false, started = false;
    for (size_t field = 0; field <= kCodeEndField; ++field) {
        auto start = text.find_first_not_of(" \n");
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        auto token = text.substr(0, text.find_first_of(" \n"));
        text.remove_prefix(token.size());
        if (field == kParentField) {
            auto value = parseInt32(token);
            if (!value) return std::nullopt;
            stat.parent = *value;
            parent = true;
        } else if (field == kStartTimeField || field == kCodeStartField || field == kCodeEndField) {
            auto value = parseUInt64(token);
            if (!value) return std::nullopt;
            if (field == kStartTimeField) {
                stat.started = *value;
                started = true;
            } else {
                (field == kCodeStartField ? stat.codeStart : stat.codeEnd) = *value;
            }
        }
    }
    if (!parent || !started) return std::nullopt;
    return stat;
}

ProcessFacts::ProcessFacts(std::string procRoot) : root_(std::move(procRoot)) {}

std::string ProcessFacts::path(int32_t pid, const char* leaf) const {
    return root_ + "/" + std::to_string(pid) + "/" + leaf;
}

std::optional<ProcessFacts::Stat> ProcessFacts::readStat(int32_t pid) const {
    int fd = ::open(path(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // A name of at most 64 bytes and the fields up to the code's end fit.
    char buffer[1024];
    ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0) return std::nullopt;
    return parseStat(std::string_view(buffer, size_t(length)));
}

std::string ProcessFacts::readExecutable(int32_t pid) const {
    char target[4096];
    ssize_t n = ::readlink(path(pid, "exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    std::string_view whole(target, size_t(n));
    return std::string(whole.substr(whole.rfind('/') + 1));
}

std::vector<std::string> ProcessFacts::readCommandLine(int32_t pid) const {
    auto bytes = linux_proc::readFile(path(pid, "cmdline"));
    return bytes ? linux_proc::nulSeparated(*bytes) : std::vector<std::string>{};
}

void ProcessFacts::scan() {
    pids_.clear();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(root_.c_str()));
    if (dir) {
        while (dirent* entry = ::readdir(dir.get())) {
            std::string_view name(entry->d_name);
            if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
            if (auto pid = parseInt32(name); pid && *pid > 0) pids_.push_back(*pid);
        }
    }
    std::sort(pids_.begin(), pids_.end());

    std::unordered_map<int32_t, Entry> seen;
    seen.reserve(pids_.size());
    std::vector<int32_t> live;
    live.reserve(pids_.size());
    for (int32_t pid : pids_) {
        auto stat = readStat(pid);
        if (!stat) continue;  // gone since the listing
        live.push_back(pid);
        auto known = entries_.find(pid);
        if (known != entries_.end() && known->second.settled && sameProgram(known->second.stat, *stat)) {
            Entry& entry = seen.emplace(pid, std::move(known->second)).first->second;
            entry.stat.parent = stat->parent;  // an orphan's parent changes
            continue;
        }
        Entry entry;
        entry.settled = linux_proc::startedBefore(stat->started, linux_proc::ProcessEnvironments::kSettled);
        entry.stat = std::move(*stat);
        entry.executable = readExecutable(pid);
        seen.emplace(pid, std::move(entry));
    }
    pids_ = std::move(live);
    entries_ = std::move(seen);
}

std::string ProcessFacts::shortName(int32_t pid) const {
    auto found = entries_.find(pid);
    return found == entries_.end() ? std::string() : found->second.stat.shortName;
}

int32_t ProcessFacts::parentOf(int32_t pid) const {
    auto found = entries_.find(pid);
    return found == entries_.end() ? 0 : found->second.stat.parent;
}

std::string ProcessFacts::executableName(int32_t pid) const {
    auto found = entries_.find(pid);
    return found == entries_.end() ? std::string() : found->second.executable;
}

std::vector<std::string> ProcessFacts::commandLine(int32_t pid) {
    auto found = entries_.find(pid);
    if (found == entries_.end()) return {};
    Entry& entry = found->second;
    if (!entry.settled) return readCommandLine(pid);
    if (!entry.arguments) entry.arguments = readCommandLine(pid);
    return *entry.arguments;
}

}  // namespace quorvel::platform::browser
