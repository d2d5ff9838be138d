// The protect/unprotect input as text: valid UTF-8 (or nothing), with white
// space and line ends trimmed at both ends.
#pragma once

#include <string_view>

namespace quorvel {

bool isWellFormedUTF8(std::string_view bytes);
// Trims Unicode white space and line-end characters at both ends; the text
// must be well-formed UTF-8.
std::string_view trimmedText(std::string_view text);
// The trimmed text of the input, or the empty text when it is not UTF-8.
std::string_view inputText(std::string_view bytes);

}  // namespace quorvel
