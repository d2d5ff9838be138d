// A short request/answer exchange with a local (Unix-domain) peer under one
// deadline: compositors' IPC sockets. Never blocks past the deadline.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quorvel::platform {

class LocalSocket {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Connects to the socket at `path` when it is a socket of our own user
    // (or we are root): another user's peer is not spoken to.
    LocalSocket(const std::string& path, Deadline deadline);
    ~LocalSocket();
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool sendAll(const std::string& bytes);
    bool receiveExactly(char* into, size_t size);
    // Everything until the peer closes; nothing above `maxBytes`.
    std::optional<std::string> receiveToEnd(size_t maxBytes);

private:
    bool waitFor(short events);
    int fd_ = -1;
    Deadline deadline_;
};

}  // namespace quorvel::platform
