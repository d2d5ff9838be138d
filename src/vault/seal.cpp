#include "vault/seal.h"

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

// Standard input may carry plaintext: it is held in wiped memory.
platform::SecureBytes readStandardInput() {
    platform::SecureBytes input;
    size_t size = 0;
    for (;;) {
        if (input.size() - size < 4096) input.resize(input.size() < 4096 ? 8192 : input.size() * 2);
        ssize_t got = ::read(0, input.data() + size, input.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of file, or nothing more to read
        size += size_t(got);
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
