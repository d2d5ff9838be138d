// Sandboxed applications (Flatpak, bubblewrap, unshare) report the pid they
// have inside their own pid namespace. The kernel's word on who a client is
// (its socket credentials) is a pid in ours; what the client says of itself
// only ever picks a process inside that same sandbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform {

// A process's pids from its NSpid line, ours first and its innermost last;
// empty when unreadable or a zombie.
std::vector<int32_t> namespaceProcessIds(int32_t pid);

// The pid namespace a process runs in (the inode of /proc/PID/ns/pid).
std::optional<uint64_t> pidNamespaceOf(int32_t pid);

// The process of `credential`'s sandbox whose pid in there is `claimed`:
// `credential` itself when it has that pid (or nothing is claimed); 0 when
// `credential` is gone, or runs in no sandbox of its own and claims another
// pid, or no process of its pid namespace has that pid.
int32_t sandboxProcess(int32_t credential, int32_t claimed);

// The process a client is: the one `claimed` picks in `credential`'s
// sandbox, else `credential` itself. Never a process outside that sandbox.
int32_t claimedWithin(int32_t credential, int32_t claimed);

// The Flatpak application id of a process's cgroup (app-flatpak-<id>-<n>.scope);
// empty when it runs in none.
std::string flatpakApplicationId(int32_t pid);

}  // namespace quorvel::platform
