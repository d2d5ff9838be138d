// Readable, stable names for parameterised cases: ctest lists them, and
// `ctest -R` selects them, so they carry no byte dumps or addresses.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace quorvel::testing {

// The case's index, then its description with every character outside
// [A-Za-z0-9] turned into '_' (gtest allows nothing else); the index keeps
// names unique where descriptions differ only in such characters.
inline std::string caseName(size_t index, std::string_view description) {
    std::string name = std::to_string(index);
    if (!description.empty()) name.push_back('_');
    for (unsigned char c : description) name.push_back(std::isalnum(c) && c < 0x80 ? char(c) : '_');
    return name;
}

}  // namespace quorvel::testing
