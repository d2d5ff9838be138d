#include "platform/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::platform {

LocalSocket::LocalSocket(const std::string& path, Deadline deadline) : deadline_(deadline) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return;
    if (info.st_uid != ::geteuid() && ::geteuid() != 0) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    fd_ = fd;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return;
    int error = errno;
    int pending = 0;
    socklen_t size = sizeof pending;
    if ((error == EINPROGRESS || error == EAGAIN) && waitFor(POLLOUT) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending == 0)
        return;
    ::close(fd);
    fd_ = -1;
}

LocalSocket::~LocalSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalSocket::waitFor(short events) {
    for (;;) {
        // Rounded up: a wait that times out has reached the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd_, events, 0};
        int ready = ::poll(&entry, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

bool LocalSocket::sendAll(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(POLLOUT)) return false;
        } else {
            return false;
        }
    }
    return fd_ >= 0;
}

bool LocalSocket::receiveExactly(char* into, size_t size) {
    size_t got = 0;
    while (fd_ >= 0 && got < size) {
        ssize_t n = ::recv(fd_, into + got, size - got, 0);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(POLLIN)) return false;
        } else {
            return false;
        }
    }
    return fd_ >= 0;
}

std::optional<std::string> LocalSocket::receiveToEnd(size_t maxBytes) {
    if (fd_ < 0) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            bytes.append(buffer, size_t(n));
            if (bytes.size() > maxBytes) return std::nullopt;
        } else if (n == 0) {
            return bytes;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!waitFor(POLLIN)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
}

}  // namespace quorvel::platform
