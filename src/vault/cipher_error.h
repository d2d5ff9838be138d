// The cipher's errors. Their printed forms are fixed: owners match on them.
#pragma once

#include <exception>

namespace quorvel {

class CipherError : public std::exception {
public:
    enum class Kind { incorrectParameterSize, authenticationFailure, incorrectKeySize, underlyingCryptoError };

    explicit CipherError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

private:
    Kind kind_;
};

}  // namespace quorvel
