// Small readers of /proc and cgroup files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform::linux_proc {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);
// The fields of /proc/PID/stat after the last ')' (field 3, the state, first),
// so names with blanks and parentheses cannot shift them.
std::optional<std::vector<std::string>> statFieldsAfterName(int32_t pid);
std::string procPath(int32_t pid, const char* leaf);

}  // namespace quorvel::platform::linux_proc
