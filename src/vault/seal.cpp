#include "vault/seal.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/globals.h"
#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/input_text.h"
#include "vault/vault_key.h"

namespace quorvel {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Standard input may carry plaintext: it is held in wiped memory. A read
// error fails the command: sealing part of the input would lose the rest.
platform::SecureBytes readStandardInput() {
    platform::SecureBytes input;
    struct stat status{};
    // A file given as stdin is read into one block of its size: no copies.
    if (::fstat(0, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        input.reserve(size_t(status.st_size) + 1);
    size_t size = 0;
    for (;;) {
        // Grown a chunk at a time: only the bytes read are ever touched.
        if (input.size() - size < kReadChunk / 2) input.resize(size + kReadChunk);
        ssize_t got = ::read(0, input.data() + size, input.size() - size);
        if (got == 0) break;
        if (got > 0) {
            size += size_t(got);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd readable{0, POLLIN, 0};  // an owner may hand us a non-blocking pipe
            ::poll(&readable, 1, -1);
        } else if (errno != EINTR) {
            throw Failure("stdin unreadable");
        }
    }
    input.resize(size);
    return input;
}

std::string_view textOf(const platform::SecureBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Seals the `size` decoded bytes at `offset` of the buffer: they move up to
// make room for the nonce, and the tag goes behind them.
std::string protectedText(platform::SecureBytes& buffer, size_t offset, size_t size) {
    SymmetricKey key = vaultKey();
    size_t boxSize = kNonceSize + size + kTagSize;
    if (buffer.size() < boxSize) buffer.resize(boxSize);  // short inputs only: base64 is a third longer
    std::memmove(buffer.data() + kNonceSize, buffer.data() + offset, size);
    sealInPlace(key, buffer.data(), size);
    return encodeBase64(buffer.data(), boxSize);
}

std::string unprotectedText(platform::SecureBytes& buffer, size_t offset, size_t size) {
    SymmetricKey key = vaultKey();
    size_t plaintextSize = openInPlace(key, buffer.data() + offset, size);
    return encodeBase64(buffer.data() + offset + kNonceSize, plaintextSize);
}

}  // namespace

std::string sealedText(bool protect, platform::SecureBytes& input) {
    std::string_view whole = textOf(input);
    // Input that is not text would seal nothing in place of the owner's
    // bytes; a box that is not text still fails as too short.
    bool wellFormed = isWellFormedUTF8(whole);
    if (!wellFormed && protect) throw Failure("stdin is not base64");
    std::string_view text = wellFormed ? trimmedText(whole) : std::string_view();
    size_t offset = wellFormed ? size_t(text.data() - whole.data()) : 0;
    auto size = decodeBase64InPlace(input.data() + offset, text.size());
    if (!size) throw Failure("stdin is not base64");
    return protect ? protectedText(input, offset, *size) : unprotectedText(input, offset, *size);
}

std::string sealedText(bool protect, std::string_view input) {
    platform::SecureBytes bytes(input.begin(), input.end());
    return sealedText(protect, bytes);
}

void seal(bool protect) {
    platform::SecureBytes input = readStandardInput();
    std::string text = sealedText(protect, input);
    out.write(text);
    platform::secureWipe(text.data(), text.size());  // it may be plaintext
}

}  // namespace quorvel
