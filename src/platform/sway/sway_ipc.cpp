#include "platform/sway/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::platform::sway {
namespace {

using Clock = std::chrono::steady_clock;
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kHeader = sizeof kMagic + 8;

class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool receiveExactly(int fd, char* into, size_t size, Clock::time_point deadline) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::recv(fd, into + got, size - got, 0);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLIN, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> swayRequest(const std::string& path, uint32_t type, const std::string& payload,
                                       std::chrono::milliseconds limit, size_t maxReply) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    if (info.st_uid != ::geteuid() && ::geteuid() != 0) return std::nullopt;

    auto deadline = Clock::now() + limit;
    Socket socket;
    if (socket.fd() < 0) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;
        if (!waitFor(socket.fd(), POLLOUT, deadline)) return std::nullopt;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return std::nullopt;
    }

    std::string request(kMagic, sizeof kMagic);
    uint32_t length = uint32_t(payload.size());
    request.append(reinterpret_cast<const char*>(&length), 4);
    request.append(reinterpret_cast<const char*>(&type), 4);
    request += payload;
    if (!sendAll(socket.fd(), request, deadline)) return std::nullopt;

    char header[kHeader];
    if (!receiveExactly(socket.fd(), header, kHeader, deadline)) return std::nullopt;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return std::nullopt;
    uint32_t replyLength = 0, replyType = 0;
    std::memcpy(&replyLength, header + sizeof kMagic, 4);
    std::memcpy(&replyType, header + sizeof kMagic + 4, 4);
    if (replyType != type || replyLength > maxReply) return std::nullopt;
    std::string reply(replyLength, '\0');
    if (!receiveExactly(socket.fd(), reply.data(), replyLength, deadline)) return std::nullopt;
    return reply;
}

}  // namespace quorvel::platform::sway
