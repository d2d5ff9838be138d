// What finding a browser's processes needs of every process: its short name
// and parent (fresh on each scan, from one read of its stat), its executable
// and its arguments (kept for the process's life). Reading every process's
// name, executable and arguments on each -watch tick cost more than the
// rest of a tick beside a browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::platform::browser {

class ProcessFacts {
public:
    // What one read of /proc/PID/stat says.
    struct Stat {
        std::string shortName;
        int32_t parent = 0;
        unsigned long long started = 0;  // clock ticks after boot: with the pid, one process
        // Where the program's code lies: an exec maps a new program (at a
        // new place when it is position-independent), a fork keeps it.
        // Hidden (0 or 1) for processes whose executable is unreadable too.
        unsigned long long codeStart = 0;
        unsigned long long codeEnd = 0;
    };
    static std::optional<Stat> parseStat(std::string_view text);

    // `procRoot`: the folder /proc is read from (tests hand in a stand-in).
    explicit ProcessFacts(std::string procRoot = "/proc");

    // Lists the processes and reads each one's stat; a process's executable
    // is read again only when it is new (another start time under its pid)
    // or has run another program since (another name or code), and only
    // once it has settled; processes gone are forgotten.
    void scan();
    // Every process of the last scan, ascending.
    const std::vector<int32_t>& processIDs() const { return pids_; }
    // The short name ("" for a process the last scan did not see).
    std::string shortName(int32_t pid) const;
    // The parent; 0 when unknown.
    int32_t parentOf(int32_t pid) const;
    // The base name of the executable; "" when unreadable.
    std::string executableName(int32_t pid) const;
    // The arguments; read on the first question for a settled process, on
    // every question for a young one (just after a fork or an exec they
    // are still being set, and Chromium's helpers rewrite theirs).
    std::vector<std::string> commandLine(int32_t pid);

private:
    struct Entry {
        Stat stat;
        std::string executable;
        std::optional<std::vector<std::string>> arguments;
        bool settled = false;
    };
    std::string path(int32_t pid, const char* leaf) const;
    std::optional<Stat> readStat(int32_t pid) const;
    std::string readExecutable(int32_t pid) const;
    std::vector<std::string> readCommandLine(int32_t pid) const;

    std::string root_;
    std::vector<int32_t> pids_;
    std::unordered_map<int32_t, Entry> entries_;
};

}  // namespace quorvel::platform::browser
