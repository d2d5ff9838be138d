// A few variables of each process's start-up environment, read once per
// process. The environment a process started with stays as it was, and
// reading every process's environ again on each look cost more than all the
// rest of a -watch tick. A process is kept only once it has settled: just
// after a fork, or a wrapper script's exec, the environment is not yet the
// one the program runs with, and the pid and start time stay the same.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel::platform::linux_proc {

class ProcessEnvironments {
public:
    using Variables = std::map<std::string, std::string>;
    // How a process is read: its raw environ (NUL-separated), its start
    // time, which tells a process from a later one with the same pid, and
    // whether a start time is long enough ago for the process to have settled.
    struct Reader {
        std::function<std::optional<std::string>(int32_t pid)> environ;
        std::function<std::optional<unsigned long long>(int32_t pid)> startTime;
        std::function<bool(unsigned long long started)> settled;
    };
    // How long a process runs before what it is is kept.
    static constexpr std::chrono::seconds kSettled{5};
    static Reader procReader();

    explicit ProcessEnvironments(std::vector<std::string> names, Reader reader = procReader());

    // The kept variables `pid` started with (only those it has); nothing when
    // its environment cannot be read.
    std::optional<Variables> of(int32_t pid);
    // The same for a process whose start time the caller has just read.
    std::optional<Variables> of(int32_t pid, unsigned long long started);
    // Forgets every process not in `live` (ascending).
    void keepOnly(const std::vector<int32_t>& live);

private:
    struct Entry {
        unsigned long long started = 0;
        std::optional<Variables> variables;
    };

    std::vector<std::string> names_;
    Reader reader_;
    std::mutex mutex_;
    std::unordered_map<int32_t, Entry> entries_;
};

}  // namespace quorvel::platform::linux_proc
