// Small reads from /proc for the desktop backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform::x11 {

// The file's bytes, at most maxBytes; nothing when it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path, size_t maxBytes = 1u << 20);
bool processExists(int32_t pid);
// Every process id under /proc, ascending.
std::vector<int32_t> allProcessIDs();
// One variable of a process's start-up environment.
std::optional<std::string> environmentVariable(int32_t pid, const std::string& name);
// The base name of a process's executable; empty when unreadable.
std::string executableName(int32_t pid);
// A process's arguments.
std::vector<std::string> commandLine(int32_t pid);

}  // namespace quorvel::platform::x11
