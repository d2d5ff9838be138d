// An in-memory secret store: one list of items, with statuses a test can
// force to reach the failure paths a real service rarely shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/secret_store.h"

namespace quorvel::testing {

class FakeSecretStore : public platform::SecretStore {
public:
    struct Item {
        std::string service;
        std::string account;
        platform::SecureBytes data;
    };

    int32_t copyMatching(const std::string& service, const std::string& account,
                         std::optional<platform::SecureBytes>& data) override;
    int32_t add(const std::string& service, const std::string& account, const platform::SecureBytes& data) override;

    std::vector<Item> items;
    // When not 0, the lookup fails with it although items may exist.
    int32_t lookupStatus = platform::errSecSuccess;
    // When not 0, every add is refused with it.
    int32_t addStatus = platform::errSecSuccess;
    // Runs at the start of every add, before the item is looked for: a rival
    // run storing its key meanwhile.
    std::function<void()> beforeAdd;
    int lookups = 0;
    int adds = 0;
};

}  // namespace quorvel::testing
