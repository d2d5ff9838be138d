#include "cli/options.h"

#include <algorithm>
#include <charconv>

#include "cli/globals.h"
#include "cli/text.h"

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

bool present(std::string_view option) { return std::find(args.begin(), args.end(), option) != args.end(); }

std::optional<std::string> arg(std::string_view option) {
    std::string wanted = lowercased(option);
    auto found = std::find(args.begin(), args.end(), wanted);
    if (found == args.end()) return std::nullopt;
    size_t next = size_t(found - args.begin()) + 1;
    if (next >= args.size() || next >= givenArgs.size()) return std::nullopt;
    return givenArgs[next];
}

std::optional<int32_t> parseInt32(std::string_view text) { return parseInteger<int32_t>(text); }
std::optional<int64_t> parseInt64(std::string_view text) { return parseInteger<int64_t>(text); }

std::string clean(std::string_view text) {
    std::string cleaned(text);
    std::replace(cleaned.begin(), cleaned.end(), '\t', ' ');
    std::replace(cleaned.begin(), cleaned.end(), '\n', ' ');
    return cleaned;
}

}  // namespace quorvel
