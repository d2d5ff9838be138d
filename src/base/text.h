// Unicode helpers shared across the system.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Ill-formed UTF-8 sequences each become U+FFFD.
std::string repairedUTF8(std::string_view bytes);
bool isValidUTF8(std::string_view bytes);
// Unicode default lower-case mapping of the whole text.
std::string lowercased(std::string_view text);
// Equality of Unicode text: canonically equivalent forms are equal.
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace quorvel
