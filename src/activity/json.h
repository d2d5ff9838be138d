// JSON string literals for the hand-written activity document.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// `text` as a complete JSON string literal, quotes included. Only the
// backslash, the double quote and U+0000..U+001F (as \u00xx) are escaped;
// ill-formed UTF-8 becomes U+FFFD.
std::string json(std::string_view text);

}  // namespace quorvel
