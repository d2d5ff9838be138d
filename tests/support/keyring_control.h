// Locks and unlocks a gnome-keyring collection over D-Bus, for tests that
// need a locked keyring and must leave it unlocked again.
#pragma once

#include <map>
#include <string>

namespace quorvel::testing {

constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";
// The password scripts/session unlocks its keyring with.
constexpr const char* kSessionKeyringPassword = "pw";

bool lockCollection(const std::string& path);
// gnome-keyring's own unlock-with-password call: no prompt involved.
bool unlockCollection(const std::string& path, const std::string& password);

// Adds an item of the generic schema, never replacing one: the service then
// holds several items with the same attributes.
bool addGenericItem(const std::string& collection, const std::map<std::string, std::string>& attributes,
                    const std::string& secret);

// Locks the collection for the life of the guard.
class LockedCollection {
public:
    explicit LockedCollection(std::string path) : path_(std::move(path)), locked_(lockCollection(path_)) {}
    ~LockedCollection() { unlockCollection(path_, kSessionKeyringPassword); }
    LockedCollection(const LockedCollection&) = delete;
    LockedCollection& operator=(const LockedCollection&) = delete;
    bool locked() const { return locked_; }

private:
    std::string path_;
    bool locked_;
};

}  // namespace quorvel::testing
