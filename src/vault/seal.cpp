#include "vault/seal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/failure.h"
#include "cli/globals.h"
#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/input_text.h"
#include "vault/vault_key.h"

namespace quorvel {
namespace {

// Standard input may carry plaintext: it is held in wiped memory. A read
// error fails the command: sealing part of the input would lose the rest.
platform::SecureBytes readStandardInput() {
    platform::SecureBytes input;
    size_t size = 0;
    for (;;) {
        if (input.size() - size < 4096) input.resize(input.size() < 4096 ? 8192 : input.size() * 2);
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

}  // namespace

std::string sealedText(bool protect, std::string_view input) {
    auto bytes = decodeBase64(inputText(input));
    if (!bytes) throw Failure("stdin is not base64");
    SymmetricKey key = vaultKey();
    if (protect) return encodeBase64(sealBox(key, *bytes));
    return encodeBase64(openBox(key, *bytes));
}

void seal(bool protect) {
    platform::SecureBytes input = readStandardInput();
    std::string text = sealedText(protect, {reinterpret_cast<const char*>(input.data()), input.size()});
    out.write(text);
    platform::secureWipe(text.data(), text.size());  // it may be plaintext
}

}  // namespace quorvel
