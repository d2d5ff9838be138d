// Process identity: parent ids, short names, application roots and names.
// None of these fails: every platform failure folds into 0 or the empty text.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// The parent's process id; 0 when it cannot be determined.
int32_t parent(int32_t pid);
// The short name from the process table; empty when it cannot be read.
std::string processName(int32_t pid);
// The process that stands for the whole application `pid` belongs to.
int32_t appRoot(int32_t pid);
// The lower-case bundle identifier, else the lower-case process name.
std::string appName(int32_t pid);

}  // namespace quorvel
