// Option matching over the lower-cased arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

bool present(std::string_view option);
// The value that follows `option`, letter case kept.
std::optional<std::string> arg(std::string_view option);
// Whole text: optional sign, one or more ASCII digits, within the type's range.
std::optional<int32_t> parseInt32(std::string_view text);
std::optional<int64_t> parseInt64(std::string_view text);
// Tabs, then line feeds, become spaces.
std::string clean(std::string_view text);

}  // namespace quorvel
