// The field cleaner: output lines are tab-separated, one record per line.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Tabs, then line feeds, become spaces.
std::string clean(std::string_view text);

}  // namespace quorvel
