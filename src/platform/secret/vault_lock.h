// Serialises "search, then add if none" between the agent's processes: an
// exclusive flock on an empty file in the user's runtime directory.
#pragma once

#include <chrono>

namespace quorvel::platform {

class VaultLock {
public:
    enum class Outcome { held, noRuntimeDirectory, failed };

    // Waits for the lock until `until`.
    explicit VaultLock(std::chrono::steady_clock::time_point until);
    ~VaultLock();
    VaultLock(const VaultLock&) = delete;
    VaultLock& operator=(const VaultLock&) = delete;

    Outcome outcome() const { return outcome_; }

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::failed;
};

}  // namespace quorvel::platform
