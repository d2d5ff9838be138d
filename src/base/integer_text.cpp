#include "base/integer_text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace quorvel {
namespace {

template <typename Int>
std::optional<Int> parseInteger(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parse with the sign attached so the most negative value fits.
    std::string signedDigits;
    if (negative) signedDigits.push_back('-');
    signedDigits.append(digits);
    Int value{};
    auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int32_t> parseInt32(std::string_view text) { return parseInteger<int32_t>(text); }
std::optional<int64_t> parseInt64(std::string_view text) { return parseInteger<int64_t>(text); }
std::optional<uint32_t> parseUInt32(std::string_view text) { return parseInteger<uint32_t>(text); }
std::optional<uint64_t> parseUInt64(std::string_view text) { return parseInteger<uint64_t>(text); }

}  // namespace quorvel
