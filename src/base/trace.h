#pragma once

#include <string_view>

namespace quorvel {

// One debug line on standard error, in one write, while debugging is on.
void trace(std::string_view message);

}  // namespace quorvel
