// The process table from /proc.
#pragma once

#include "platform/process_table.h"

namespace quorvel::platform {

class ProcProcessTable : public ProcessTable {
public:
    std::optional<int32_t> parentOf(int32_t pid) override;
    std::optional<std::string> shortName(int32_t pid) override;
    // The real uid and the audit session id (unset, 4294967295, where no login set one).
    std::optional<std::string> sessionOf(int32_t pid) override;
};

}  // namespace quorvel::platform
