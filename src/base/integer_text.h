// Integer values given as text (option values, capture targets, numbers in
// /proc files and in the audio server's properties).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// Whole text: optional sign, one or more ASCII digits, within the type's range.
std::optional<int32_t> parseInt32(std::string_view text);
std::optional<int64_t> parseInt64(std::string_view text);
// The same for unsigned types: a '+' may lead, a '-' never does (not even "-0").
std::optional<uint32_t> parseUInt32(std::string_view text);
std::optional<uint64_t> parseUInt64(std::string_view text);

}  // namespace quorvel
