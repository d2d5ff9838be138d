// Integer values given as text (option values, capture targets).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// Whole text: optional sign, one or more ASCII digits, within the type's range.
std::optional<int32_t> parseInt32(std::string_view text);
std::optional<int64_t> parseInt64(std::string_view text);

}  // namespace quorvel
