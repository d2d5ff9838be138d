#include "vault/input_text.h"

#include <cstdint>

namespace quorvel {
namespace {

// Decodes the code point at `at` of well-formed UTF-8; `size` gets its length.
char32_t codePointAt(std::string_view text, size_t at, size_t& size) {
    auto byte = [&](size_t i) { return char32_t(uint8_t(text[at + i])); };
    char32_t lead = byte(0);
    if (lead < 0x80) { size = 1; return lead; }
    if (lead < 0xE0) { size = 2; return (lead & 0x1F) << 6 | (byte(1) & 0x3F); }
    if (lead < 0xF0) { size = 3; return (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F); }
    size = 4;
    return (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

// Unicode White_Space, which holds every line-end character too.
bool isWhiteSpace(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isWellFormedUTF8(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        uint8_t lead = uint8_t(bytes[at]);
        size_t length;
        uint8_t low = 0x80, high = 0xBF;  // range of the second byte
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;          // overlong
            if (lead == 0xED) high = 0x9F;         // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;          // overlong
            if (lead == 0xF4) high = 0x8F;         // beyond U+10FFFF
        } else {
            return false;
        }
        if (bytes.size() - at < length) return false;
        uint8_t second = uint8_t(bytes[at + 1]);
        if (second < low || second > high) return false;
        for (size_t i = 2; i < length; ++i)
            if (!isContinuation(uint8_t(bytes[at + i]))) return false;
        at += length;
    }
    return true;
}

std::string_view trimmedText(std::string_view text) {
    size_t size = 0;
    while (!text.empty() && isWhiteSpace(codePointAt(text, 0, size))) text.remove_prefix(size);
    while (!text.empty()) {
        size_t start = text.size() - 1;
        while (start > 0 && isContinuation(uint8_t(text[start]))) --start;
        if (!isWhiteSpace(codePointAt(text, start, size))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string_view inputText(std::string_view bytes) {
    if (!isWellFormedUTF8(bytes)) return {};
    return trimmedText(bytes);
}

}  // namespace quorvel
