// Serialises "search, then add if none" between the agent's processes: an
// exclusive flock on an empty file of the user's own. It lives in the
// user's runtime directory, or, where there is none, in /tmp under a name
// that carries the user id. It is never skipped: racing first runs that
// each added a key would leave boxes that no later run can open.
#pragma once

#include <chrono>
#include <string>

namespace quorvel::platform {

class VaultLock {
public:
    enum class Outcome {
        held,
        timedOut,  // another run held it until `until`
        unusable,  // a link, FIFO, directory or another user's file is in its place, or it cannot be made
    };

    // Waits for the lock until `until`.
    explicit VaultLock(std::chrono::steady_clock::time_point until);
    ~VaultLock();
    VaultLock(const VaultLock&) = delete;
    VaultLock& operator=(const VaultLock&) = delete;

    Outcome outcome() const { return outcome_; }

    // Where the lock file is for the current environment and user.
    static std::string path();

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::unusable;
};

}  // namespace quorvel::platform
