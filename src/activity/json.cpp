#include "activity/json.h"

#include <cstdio>

#include "base/text.h"

namespace quorvel {

std::string json(std::string_view text) {
    // Repairing first leaves only whole scalar values; escapes touch ASCII
    // bytes alone, so every multi-byte sequence is copied as it stands.
    std::string valid = repairedUTF8(text);
    std::string literal;
    literal.reserve(valid.size() + 2);
    literal.push_back('"');
    for (char c : valid) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            literal += "\\\\";
        } else if (c == '"') {
            literal += "\\\"";
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(byte));
            literal += escaped;
        } else {
            literal.push_back(c);
        }
    }
    literal.push_back('"');
    return literal;
}

}  // namespace quorvel
