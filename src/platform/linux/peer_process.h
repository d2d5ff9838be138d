// Whether the process behind a bus peer is the program it claims to be: any
// client may take a well-known bus name, so a shell or compositor is believed
// only when its executable is the real one and it runs as we do.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvel::platform::linux_proc {

// The base name of the executable a /proc/PID/exe link names; a file that
// was replaced since (an upgrade) keeps its name.
std::string executableBaseName(std::string_view link);

// True when `pid` runs under our effective user id and its executable's base
// name is one of `executables`.
bool ownProcessRuns(int32_t pid, std::initializer_list<std::string_view> executables);

}  // namespace quorvel::platform::linux_proc
