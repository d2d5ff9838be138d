// AES-GCM with a 96-bit nonce, no additional data and a 128-bit tag. A
// sealed box in combined form is nonce, ciphertext, tag. The key length
// (16, 24 or 32 bytes) selects AES-128, -192 or -256. Failures throw
// CipherError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/secure_bytes.h"

namespace quorvel {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using SymmetricKey = platform::SecureBytes;

// In place: `box` holds room for the nonce, then the plaintext (sealed where
// it lies), then room for the tag. Under a fresh random nonce, or the given one.
void sealInPlace(const SymmetricKey& key, uint8_t* box, size_t plaintextSize);
void sealInPlace(const SymmetricKey& key, const uint8_t* nonce, uint8_t* box, size_t plaintextSize);
// Opens the box where it lies; the plaintext's size, its bytes at box +
// kNonceSize. A refused box leaves no decrypted byte behind.
size_t openInPlace(const SymmetricKey& key, uint8_t* box, size_t size);

// Seals under a fresh random nonce.
std::vector<uint8_t> sealBox(const SymmetricKey& key, const platform::SecureBytes& plaintext);
// Seals under the given nonce, which must be kNonceSize bytes.
std::vector<uint8_t> sealBox(const SymmetricKey& key, const uint8_t* nonce, const platform::SecureBytes& plaintext);
// Checks the tag and decrypts; yields no bytes at all when the box is refused.
platform::SecureBytes openBox(const SymmetricKey& key, const uint8_t* box, size_t size);

template <typename Bytes>
platform::SecureBytes openBox(const SymmetricKey& key, const Bytes& box) {
    return openBox(key, box.data(), box.size());
}

}  // namespace quorvel
