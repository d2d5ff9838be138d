// When a process started, on the wall clock, to compare with file times.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace quorvel::platform::browser {

// Its start in clock ticks since boot (/proc/PID/stat) put on the wall clock;
// good to the clock tick. Nothing when the process is gone.
std::optional<timespec> processStartTime(int32_t pid);

}  // namespace quorvel::platform::browser
