// Whether a pid is worth reporting at all: a process that runs now, as us.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace quorvel::platform {

// A live (not zombie) process whose real uid is `uid`.
bool isRunningProcessOf(int32_t pid, uid_t uid);

}  // namespace quorvel::platform
