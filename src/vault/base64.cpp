#include "vault/base64.h"

#include <array>

namespace quorvel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotBase64 = -1;

constexpr std::array<int8_t, 256> decodingTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) entry = kNotBase64;
    for (int i = 0; i < 64; ++i) table[uint8_t(kAlphabet[i])] = int8_t(i);
    return table;
}

constexpr auto kDecoding = decodingTable();

}  // namespace

std::optional<size_t> decodeBase64InPlace(uint8_t* text, size_t size) {
    if (size % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (size > 0 && text[size - 1] == '=') padding = text[size - 2] == '=' ? 2 : 1;
    size_t written = 0;
    for (size_t at = 0; at < size; at += 4) {
        bool last = at + 4 == size;
        size_t digits = last ? 4 - padding : 4;
        uint32_t group = 0;
        for (size_t i = 0; i < 4; ++i) {
            group <<= 6;
            if (i >= digits) continue;  // a pad character, checked above
            int8_t value = kDecoding[text[at + i]];
            if (value == kNotBase64) return std::nullopt;
            group |= uint32_t(value);
        }
        // The group is read whole before it is written: the bytes land at
        // or behind its first character. Bits below the last whole byte may
        // be non-zero: they are ignored.
        text[written++] = uint8_t(group >> 16);
        if (digits > 2) text[written++] = uint8_t(group >> 8);
        if (digits > 3) text[written++] = uint8_t(group);
    }
    return written;
}

std::optional<platform::SecureBytes> decodeBase64(std::string_view text) {
    platform::SecureBytes bytes(text.begin(), text.end());
    auto size = decodeBase64InPlace(bytes.data(), bytes.size());
    if (!size) return std::nullopt;
    bytes.resize(*size);
    return bytes;
}

std::string encodeBase64(const uint8_t* data, size_t size) {
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (size_t at = 0; at < size; at += 3) {
        size_t count = size - at < 3 ? size - at : 3;
        uint32_t group = uint32_t(data[at]) << 16;
        if (count > 1) group |= uint32_t(data[at + 1]) << 8;
        if (count > 2) group |= uint32_t(data[at + 2]);
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(count > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back(count > 2 ? kAlphabet[group & 63] : '=');
    }
    return text;
}

}  // namespace quorvel
