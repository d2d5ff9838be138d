#include "vault/cipher_error.h"

namespace quorvel {

const char* CipherError::what() const noexcept {
    switch (kind_) {
        case Kind::incorrectParameterSize: return "incorrectParameterSize";
        case Kind::authenticationFailure: return "authenticationFailure";
        case Kind::incorrectKeySize: return "incorrectKeySize";
        case Kind::underlyingCryptoError: break;
    }
    return "underlyingCoreCryptoError";
}

}  // namespace quorvel
