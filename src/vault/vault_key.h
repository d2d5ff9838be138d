// The vault key: one 256-bit key, made at random on first use and kept in
// the user's secret store under SERVICE and account "key".
#pragma once

#include "vault/cipher.h"

namespace quorvel {

// The stored key, or a new one that has just been stored; throws Failure
// ("keychain " and the store's status) when the new key cannot be stored.
SymmetricKey vaultKey();

}  // namespace quorvel
