#include "platform/secret/vault_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

namespace quorvel::platform {
namespace {

constexpr const char* kLockName = "quorvel-vault.lock";
constexpr auto kRetry = std::chrono::milliseconds(10);

}  // namespace

VaultLock::VaultLock(std::chrono::steady_clock::time_point until) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Relative paths are not runtime directories.
    if (!runtime || runtime[0] != '/') {
        outcome_ = Outcome::noRuntimeDirectory;
        return;
    }
    std::string path = std::string(runtime) + "/" + kLockName;
    // O_NOFOLLOW: a link planted in the runtime directory cannot redirect us.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
        outcome_ = errno == ENOENT || errno == ENOTDIR ? Outcome::noRuntimeDirectory : Outcome::failed;
        return;
    }
    struct stat status{};
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            outcome_ = Outcome::held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() + kRetry > until) return;
        std::this_thread::sleep_for(kRetry);
    }
}

VaultLock::~VaultLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace quorvel::platform
