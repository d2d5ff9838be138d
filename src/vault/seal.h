// The protect and unprotect command.
#pragma once

#include <string>
#include <string_view>

#include "platform/secure_bytes.h"

namespace quorvel {

// Reads standard input to its end, seals (protect) or opens its base64
// bytes under the vault key and writes the result as base64 to `out` in one
// write, without a line feed. Throws Failure or CipherError, having written
// nothing.
void seal(bool protect);
// The output text for the given standard-input bytes, worked out in their
// own memory (they are garbled), so that a large input is not copied.
std::string sealedText(bool protect, platform::SecureBytes& input);
std::string sealedText(bool protect, std::string_view input);

}  // namespace quorvel
