// The secret store on the Secret Service (gnome-keyring, KWallet, ...)
// through libsecret: items of the generic schema with attributes service and
// account, secrets stored as binary.
#pragma once

#include <chrono>
#include <optional>

#include "platform/secret_store.h"

namespace quorvel::platform {

// No default collection to add the item to.
constexpr int32_t errSecNoDefaultKeychain = -25307;

class LibsecretStore : public SecretStore {
public:
    int32_t copyMatching(const std::string& service, const std::string& account,
                         std::optional<SecureBytes>& data) override;
    int32_t add(const std::string& service, const std::string& account, const SecureBytes& data) override;

private:
    // One time limit for the whole run, from the first call on; renewed
    // only after an unlock prompt, which waits for the user.
    std::chrono::steady_clock::time_point runEnd();
    void renewRunEnd();
    // Once the service did not answer, later calls fail at once.
    int32_t remember(int32_t status);
    bool unavailable_ = false;
    std::optional<std::chrono::steady_clock::time_point> runEnd_;
};

}  // namespace quorvel::platform
