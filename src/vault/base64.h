// Base64 of RFC 4648, standard alphabet with padding. Decoding is strict:
// no blanks, no line breaks, "=" only as the last one or two characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secure_bytes.h"

namespace quorvel {

// Nothing when the text is not strict base64; the empty text is zero bytes.
std::optional<platform::SecureBytes> decodeBase64(std::string_view text);
// Decodes the text over itself, the bytes from its start; their number, or
// nothing when the text is not strict base64 (the text is then garbled).
std::optional<size_t> decodeBase64InPlace(uint8_t* text, size_t size);
std::string encodeBase64(const uint8_t* data, size_t size);

template <typename Bytes>
std::string encodeBase64(const Bytes& bytes) {
    return encodeBase64(bytes.data(), bytes.size());
}

}  // namespace quorvel
