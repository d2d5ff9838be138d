// The one reader of /proc (and other small files) for every backend: the
// shared lower piece that x11, browser and the Linux process table build on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform::linux_proc {

// The file's bytes, at most maxBytes; nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path, size_t maxBytes = 1u << 20);
// The fields of /proc/PID/stat after the last ')' (field 3, the state, first),
// so names with blanks and parentheses cannot shift them.
std::optional<std::vector<std::string>> statFieldsAfterName(int32_t pid);
std::string procPath(int32_t pid, const char* leaf);
bool processExists(int32_t pid);
// Every process id under /proc, ascending.
std::vector<int32_t> allProcessIDs();
// One variable of a process's start-up environment.
std::optional<std::string> environmentVariable(int32_t pid, const std::string& name);
// The process's start time in clock ticks after boot (field 22 of stat):
// with the pid, it names one process for its whole life.
std::optional<unsigned long long> startTimeOf(int32_t pid);
// Whether a process that started at `started` (as startTimeOf gives it) has
// run for at least `age`.
bool startedBefore(unsigned long long started, std::chrono::seconds age);
// The base name of a process's executable; empty when unreadable.
std::string executableName(int32_t pid);
// A process's arguments.
std::vector<std::string> commandLine(int32_t pid);
// The items of a NUL-separated file (cmdline, environ).
std::vector<std::string> nulSeparated(const std::string& bytes);

}  // namespace quorvel::platform::linux_proc
