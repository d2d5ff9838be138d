// The process-table seam: parent ids, short names and the responsible process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::platform {

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // The parent's id from the kernel's record; nothing when there is no record.
    virtual std::optional<int32_t> parentOf(int32_t pid) = 0;
    // The kernel's short name as raw bytes; nothing when it cannot be read.
    virtual std::optional<std::string> shortName(int32_t pid) = 0;
    // Which user's login session a process runs in, as a key to compare;
    // nothing when it cannot be told (a table that cannot tell never joins
    // two processes into one session).
    virtual std::optional<std::string> sessionOf(int32_t) { return std::nullopt; }
};

}  // namespace quorvel::platform
