// The secret-store seam: one generic item per service and account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/secure_bytes.h"

namespace quorvel::platform {

constexpr int32_t errSecSuccess = 0;
// The file that serialises the first key's creation cannot be used.
constexpr int32_t errSecIO = -36;
constexpr int32_t errSecNotAvailable = -25291;
constexpr int32_t errSecDuplicateItem = -25299;
constexpr int32_t errSecItemNotFound = -25300;
constexpr int32_t errSecInteractionNotAllowed = -25308;

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Finds the item's data; a status, 0 on success.
    virtual int32_t copyMatching(const std::string& service, const std::string& account,
                                 std::optional<SecureBytes>& data) = 0;
    // Adds a new item; refuses a second one with errSecDuplicateItem.
    virtual int32_t add(const std::string& service, const std::string& account, const SecureBytes& data) = 0;
};

}  // namespace quorvel::platform
