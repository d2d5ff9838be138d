#include "platform/secure_bytes.h"

#include <openssl/crypto.h>

namespace quorvel::platform {

void secureWipe(void* data, size_t size) { OPENSSL_cleanse(data, size); }

}  // namespace quorvel::platform
