// Sandboxed applications (Flatpak, bubblewrap, unshare) report the pid they
// have inside their own pid namespace; this finds the same process's pid in
// ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::platform {

struct ReportedProcess {
    int32_t pid = 0;     // as the client reported it
    std::string binary;  // the executable's name the client reported, if any
    std::string appId;   // the sandbox's application id (portal or Flatpak), if any
};

// The pid in our namespace: the reported pid itself when a process of that
// pid and name runs here; else the one process in a nested pid namespace
// whose innermost pid is the reported one and whose name and application id
// match; else the reported pid unchanged.
int32_t hostProcessId(const ReportedProcess& reported);

// A process's pids from its NSpid line, ours first and its innermost last;
// empty when unreadable or a zombie.
std::vector<int32_t> namespaceProcessIds(int32_t pid);

// The Flatpak application id of a process's cgroup (app-flatpak-<id>-<n>.scope);
// empty when it runs in none.
std::string flatpakApplicationId(int32_t pid);

}  // namespace quorvel::platform
