#include "fakes/fake_secret_store.h"

namespace quorvel::testing {

int32_t FakeSecretStore::copyMatching(const std::string& service, const std::string& account,
                                      std::optional<platform::SecureBytes>& data) {
    ++lookups;
    data.reset();
    if (lookupStatus != platform::errSecSuccess) return lookupStatus;
    for (const auto& item : items) {
        if (item.service == service && item.account == account) {
            data = item.data;
            return platform::errSecSuccess;
        }
    }
    return platform::errSecItemNotFound;
}

int32_t FakeSecretStore::add(const std::string& service, const std::string& account,
                             const platform::SecureBytes& data) {
    ++adds;
    if (beforeAdd) beforeAdd();
    if (addStatus != platform::errSecSuccess) return addStatus;
    for (const auto& item : items)
        if (item.service == service && item.account == account) return platform::errSecDuplicateItem;
    items.push_back({service, account, data});
    return platform::errSecSuccess;
}

}  // namespace quorvel::testing
