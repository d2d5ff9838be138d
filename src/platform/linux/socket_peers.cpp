#include "platform/linux/socket_peers.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "base/integer_text.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

constexpr uint32_t kStatesAsked = (1u << TCP_LISTEN) | (1u << TCP_ESTABLISHED);

bool sendDumpRequest(int fd) {
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = kStatesAsked;
    message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
           ssize_t(sizeof message);
}

UnixSocket socketFrom(const nlmsghdr* header) {
    const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    UnixSocket socket;
    socket.inode = message->udiag_ino;
    socket.state = message->udiag_state;
    int left = int(header->nlmsg_len) - int(NLMSG_LENGTH(sizeof *message));
    for (auto* attribute = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        size_t size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == UNIX_DIAG_NAME) {
            socket.name.assign(static_cast<const char*>(RTA_DATA(attribute)), size);
            // A path comes with its terminating NUL; an abstract name starts with one and has none.
            if (!socket.name.empty() && socket.name.front() != '\0') socket.name.resize(std::strlen(socket.name.c_str()));
        } else if (attribute->rta_type == UNIX_DIAG_PEER && size >= sizeof(uint32_t)) {
            std::memcpy(&socket.peer, RTA_DATA(attribute), sizeof(uint32_t));
        }
    }
    return socket;
}

// NLMSG_OK, with the signs made explicit: the macro compares the int that
// is left with the unsigned message length.
bool messageFits(const nlmsghdr* header, int left) {
    return left >= int(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           int64_t(header->nlmsg_len) <= int64_t(left);
}

}  // namespace

std::optional<std::vector<UnixSocket>> unixStreamSockets() {
    Descriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.get() < 0 || !sendDumpRequest(fd.get())) return std::nullopt;
    std::vector<UnixSocket> sockets;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        ssize_t received = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return std::nullopt;
        int left = int(received);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); messageFits(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE) return sockets;
            if (header->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
                continue;
            auto socket = socketFrom(header);
            // Datagram sockets have no connections to account for.
            if (static_cast<const unix_diag_msg*>(NLMSG_DATA(header))->udiag_type == SOCK_STREAM)
                sockets.push_back(std::move(socket));
        }
    }
}

std::set<uint32_t> socketInodesOf(int32_t pid) {
    std::set<uint32_t> inodes;
    if (pid <= 0) return inodes;
    std::string directory = linux_proc::procPath(pid, "fd");
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir) return inodes;
    constexpr std::string_view prefix = "socket:[";
    while (dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        char target[64];
        ssize_t n = ::readlink((directory + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n <= ssize_t(prefix.size() + 1)) continue;
        std::string_view link(target, size_t(n));
        if (link.substr(0, prefix.size()) != prefix || link.back() != ']') continue;
        if (auto inode = parseUInt32(std::string(link.substr(prefix.size(), link.size() - prefix.size() - 1))))
            inodes.insert(*inode);
    }
    return inodes;
}

std::vector<uint32_t> acceptedPeerInodes(const std::vector<UnixSocket>& sockets, const std::set<uint32_t>& serverInodes,
                                         const std::string& listener) {
    std::set<std::string> listening;
    for (const auto& socket : sockets)
        if (socket.state == TCP_LISTEN && !socket.name.empty() && serverInodes.count(socket.inode) &&
            (listener.empty() || socket.name == listener))
            listening.insert(socket.name);
    std::map<uint32_t, uint32_t> accepted;  // the server's end -> the client's end
    for (const auto& socket : sockets)
        if (socket.state == TCP_ESTABLISHED && socket.peer != 0 && serverInodes.count(socket.inode) &&
            listening.count(socket.name))
            accepted.emplace(socket.inode, socket.peer);
    std::vector<uint32_t> peers;
    for (const auto& [own, peer] : accepted) peers.push_back(peer);
    return peers;
}

std::vector<int32_t> socketHolders(const std::vector<uint32_t>& inodes, const std::vector<int32_t>& likely) {
    std::map<uint32_t, int32_t> holders;
    for (uint32_t inode : inodes) holders.emplace(inode, 0);
    size_t missing = holders.size();
    auto search = [&](int32_t pid) {
        for (uint32_t inode : socketInodesOf(pid)) {
            auto where = holders.find(inode);
            if (where == holders.end() || where->second != 0) continue;
            where->second = pid;
            --missing;
        }
    };
    for (int32_t pid : likely) {
        if (missing == 0) break;
        search(pid);
    }
    if (missing != 0) {
        for (int32_t pid : linux_proc::allProcessIDs()) {
            if (missing == 0) break;
            if (std::find(likely.begin(), likely.end(), pid) == likely.end()) search(pid);
        }
    }
    std::vector<int32_t> result;
    for (uint32_t inode : inodes) result.push_back(holders[inode]);
    return result;
}

uint32_t serverSocketInode(const std::vector<UnixSocket>& sockets, const std::string& name) {
    if (name.empty()) return 0;
    uint32_t listening = 0, accepted = 0;
    for (const auto& socket : sockets) {
        if (socket.name != name) continue;
        if (socket.state == TCP_LISTEN && listening == 0) listening = socket.inode;
        if (socket.state == TCP_ESTABLISHED && socket.peer != 0 && (accepted == 0 || socket.inode < accepted))
            accepted = socket.inode;
    }
    if (listening == 0) return 0;
    return accepted != 0 ? accepted : listening;
}

int32_t socketServer(const std::string& name) {
    auto sockets = unixStreamSockets();
    if (!sockets) return 0;
    uint32_t inode = serverSocketInode(*sockets, name);
    return inode ? socketHolders({inode}, {}).front() : 0;
}

std::vector<int32_t> connectedClients(int32_t serverPid, const std::vector<int32_t>& likely,
                                      const std::string& listener) {
    auto sockets = unixStreamSockets();
    if (!sockets) return {};
    auto peers = acceptedPeerInodes(*sockets, socketInodesOf(serverPid), listener);
    if (peers.empty()) return {};
    return socketHolders(peers, likely);
}

}  // namespace quorvel::platform
