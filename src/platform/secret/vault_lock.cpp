#include "platform/secret/vault_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace quorvel::platform {
namespace {

constexpr const char* kLockName = "quorvel-vault.lock";
constexpr auto kRetry = std::chrono::milliseconds(10);

bool isDirectory(const char* path) {
    struct stat status{};
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string VaultLock::path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Relative paths are not runtime directories.
    if (runtime && runtime[0] == '/' && isDirectory(runtime)) return std::string(runtime) + "/" + kLockName;
    return "/tmp/quorvel-vault-" + std::to_string(::geteuid()) + ".lock";
}

VaultLock::VaultLock(std::chrono::steady_clock::time_point until) {
    // O_NOFOLLOW: a link planted at the path cannot redirect us. O_NONBLOCK:
    // a FIFO planted there cannot stall the open.
    fd_ = ::open(path().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) return;
    // In a shared directory the file may have been made by someone else,
    // who could then hold the lock or read who takes it.
    struct stat status{};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            outcome_ = Outcome::held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() + kRetry > until) {
            outcome_ = Outcome::timedOut;
            return;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

VaultLock::~VaultLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace quorvel::platform
