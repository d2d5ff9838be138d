#include "vault/vault_key.h"

#include <openssl/rand.h>

#include <optional>
#include <string>

#include "base/failure.h"
#include "base/globals.h"
#include "platform/platform.h"

namespace quorvel {
namespace {

constexpr const char* kAccount = "key";
constexpr size_t kKeySize = 32;

SymmetricKey newKey() {
    SymmetricKey key(kKeySize);
    if (RAND_bytes(key.data(), int(key.size())) != 1) throw Failure("no secure random source");
    return key;
}

}  // namespace

SymmetricKey vaultKey() {
    auto& store = platform::secrets();
    std::optional<platform::SecureBytes> found;
    // Whatever the lookup says, only a successful add may make a new key.
    if (store.copyMatching(SERVICE, kAccount, found) == platform::errSecSuccess && found) return std::move(*found);

    SymmetricKey key = newKey();
    int32_t status = store.add(SERVICE, kAccount, key);
    // A racing first run stored its key while this one waited for the
    // creation lock: that key is the one, when it can be read.
    if (status == platform::errSecDuplicateItem &&
        store.copyMatching(SERVICE, kAccount, found) == platform::errSecSuccess && found)
        return std::move(*found);
    if (status != platform::errSecSuccess) throw Failure("keychain " + std::to_string(status));
    return key;
}

}  // namespace quorvel
