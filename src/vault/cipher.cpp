#include "vault/cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "vault/cipher_error.h"

namespace quorvel {
namespace {

using Kind = CipherError::Kind;

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const EVP_CIPHER* cipherFor(const SymmetricKey& key) {
    switch (key.size()) {
        case 16: return EVP_aes_128_gcm();
        case 24: return EVP_aes_192_gcm();
        case 32: return EVP_aes_256_gcm();
        default: throw CipherError(Kind::incorrectKeySize);
    }
}

Context newContext() {
    Context context(EVP_CIPHER_CTX_new());
    if (!context) throw CipherError(Kind::underlyingCryptoError);
    return context;
}

// OpenSSL's length arguments are int.
void requireIntSize(size_t size) {
    if (size > size_t(INT32_MAX) - kNonceSize - kTagSize) throw CipherError(Kind::incorrectParameterSize);
}

}  // namespace

void sealInPlace(const SymmetricKey& key, uint8_t* box, size_t plaintextSize) {
    uint8_t nonce[kNonceSize];
    cipherFor(key);  // a bad key is reported before anything else
    if (RAND_bytes(nonce, sizeof nonce) != 1) throw CipherError(Kind::underlyingCryptoError);
    sealInPlace(key, nonce, box, plaintextSize);
}

void sealInPlace(const SymmetricKey& key, const uint8_t* nonce, uint8_t* box, size_t plaintextSize) {
    const EVP_CIPHER* cipher = cipherFor(key);
    requireIntSize(plaintextSize);
    std::copy(nonce, nonce + kNonceSize, box);
    uint8_t* text = box + kNonceSize;
    uint8_t* tag = text + plaintextSize;

    Context context = newContext();
    int length = 0;
    bool sealed = EVP_EncryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) == 1 &&
                  EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
                  (plaintextSize == 0 ||
                   EVP_EncryptUpdate(context.get(), text, &length, text, int(plaintextSize)) == 1) &&
                  EVP_EncryptFinal_ex(context.get(), text + length, &length) == 1 &&
                  EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag) == 1;
    if (!sealed) {
        OPENSSL_cleanse(box, kNonceSize + plaintextSize + kTagSize);
        throw CipherError(Kind::underlyingCryptoError);
    }
}

size_t openInPlace(const SymmetricKey& key, uint8_t* box, size_t size) {
    if (size < kNonceSize + kTagSize) throw CipherError(Kind::incorrectParameterSize);
    const EVP_CIPHER* cipher = cipherFor(key);
    requireIntSize(size);
    const uint8_t* nonce = box;
    uint8_t* text = box + kNonceSize;
    size_t textSize = size - kNonceSize - kTagSize;
    uint8_t* tag = text + textSize;

    Context context = newContext();
    int length = 0;
    bool ready = EVP_DecryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
                 EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) == 1 &&
                 EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
                 (textSize == 0 || EVP_DecryptUpdate(context.get(), text, &length, text, int(textSize)) == 1) &&
                 EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) == 1;
    bool authentic = ready && EVP_DecryptFinal_ex(context.get(), text + length, &length) == 1;
    if (!authentic) {
        // Nothing of an unauthenticated decryption may leave this function.
        OPENSSL_cleanse(text, textSize);
        throw CipherError(ready ? Kind::authenticationFailure : Kind::underlyingCryptoError);
    }
    return textSize;
}

std::vector<uint8_t> sealBox(const SymmetricKey& key, const platform::SecureBytes& plaintext) {
    uint8_t nonce[kNonceSize];
    cipherFor(key);
    if (RAND_bytes(nonce, sizeof nonce) != 1) throw CipherError(Kind::underlyingCryptoError);
    return sealBox(key, nonce, plaintext);
}

std::vector<uint8_t> sealBox(const SymmetricKey& key, const uint8_t* nonce, const platform::SecureBytes& plaintext) {
    cipherFor(key);
    requireIntSize(plaintext.size());
    std::vector<uint8_t> box(kNonceSize + plaintext.size() + kTagSize);
    std::copy(plaintext.begin(), plaintext.end(), box.begin() + kNonceSize);
    sealInPlace(key, nonce, box.data(), plaintext.size());
    return box;
}

platform::SecureBytes openBox(const SymmetricKey& key, const uint8_t* box, size_t size) {
    platform::SecureBytes opened(box, box + size);
    size_t plaintextSize = openInPlace(key, opened.data(), opened.size());
    return platform::SecureBytes(opened.begin() + kNonceSize, opened.begin() + kNonceSize + plaintextSize);
}

}  // namespace quorvel
