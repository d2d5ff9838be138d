// The processes connected to a server's unix socket, from the kernel, and how
// a sound server's clients are matched to them.
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/linux/client_processes.h"
#include "platform/linux/socket_peers.h"
#include "support/eventually.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// A listening unix socket of this process, in a folder of its own.
class ListeningSocket {
public:
    ListeningSocket() {
        folder_ = std::filesystem::temp_directory_path() / ("qv-peers-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "server").string();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ListeningSocket() {
        for (int fd : accepted_) ::close(fd);
        if (fd_ >= 0) ::close(fd_);
        std::filesystem::remove_all(folder_);
    }
    bool listening() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    void accept() {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) accepted_.push_back(fd);
    }

private:
    std::filesystem::path folder_;
    std::string path_;
    int fd_ = -1;
    std::vector<int> accepted_;
};

// For its lifetime, this thread runs on one CPU only. The kernel numbers
// sockets from per-CPU batches, so the inodes of connections accepted on
// different CPUs need not rise in accepting order; accepted on one, they do.
class OneCpu {
public:
    OneCpu() {
        pinned_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        int cpu = ::sched_getcpu();
        if (!pinned_ || cpu < 0) {
            pinned_ = false;
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu() {
        if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

// A client that connects to `path`, says so, and stays.
std::vector<std::string> clientOf(const std::string& path) {
    return {"python3", "-c",
            "import socket, sys, time\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            "s.connect(sys.argv[1])\n"
            "print('connected', flush=True)\n"
            "time.sleep(600)\n",
            path};
}

TEST(SocketPeers, TheProcessesConnectedToAServerInAcceptingOrder) {
    ListeningSocket server;
    ASSERT_TRUE(server.listening());
    auto sockets = platform::unixStreamSockets();
    if (!sockets) GTEST_SKIP() << "sock_diag is not available here";
    EXPECT_TRUE(platform::connectedClients(getpid()).empty()) << "nobody has connected yet";

    std::optional<OneCpu> accepting(std::in_place);
    Child first(clientOf(server.path()));
    ASSERT_EQ(first.readLine(10s), "connected") << first.takeErr();
    server.accept();
    Child second(clientOf(server.path()));
    ASSERT_EQ(second.readLine(10s), "connected") << second.takeErr();
    server.accept();
    accepting.reset();

    // The server is found by its socket's path, on the kernel's word.
    EXPECT_EQ(platform::socketServer(server.path()), getpid());
    EXPECT_EQ(platform::socketServer(server.path() + "-not-bound"), 0);

    // Asked with and without a hint of who they might be.
    EXPECT_EQ(platform::connectedClients(getpid()), (std::vector<int32_t>{first.pid(), second.pid()}));
    EXPECT_EQ(platform::connectedClients(getpid(), {second.pid(), 4242}),
              (std::vector<int32_t>{first.pid(), second.pid()}));
    // Only those of one of its sockets.
    EXPECT_EQ(platform::connectedClients(getpid(), {}, server.path()),
              (std::vector<int32_t>{first.pid(), second.pid()}));
    EXPECT_TRUE(platform::connectedClients(getpid(), {}, server.path() + "-not-bound").empty());

    // The clients' own ends are theirs; a client's connection is no server's.
    EXPECT_FALSE(platform::socketInodesOf(first.pid()).empty());
    EXPECT_TRUE(platform::connectedClients(first.pid()).empty());

    second.kill();
    EXPECT_TRUE(eventually([&] {
        auto clients = platform::connectedClients(getpid());
        return std::count(clients.begin(), clients.end(), second.pid()) == 0;
    })) << "a client that went is no longer one";
}

// A socket-activated server shares its listening socket with the service
// manager that bound it, never the connections it accepted.
TEST(SocketPeers, AServerIsFoundByAConnectionItAccepted) {
    using platform::UnixSocket;
    const std::string path = "/run/user/1000/pulse/native";
    const UnixSocket listener{100, TCP_LISTEN, path, 0};
    struct Case {
        const char* label;
        std::vector<UnixSocket> sockets;
        uint32_t inode;
    } cases[] = {
        {"no connection yet: the listener", {listener}, 100},
        {"the oldest connection accepted there",
         {listener, {130, TCP_ESTABLISHED, path, 131}, {120, TCP_ESTABLISHED, path, 121}, {121, TCP_ESTABLISHED, "", 120}},
         120},
        {"connections on another socket do not count",
         {listener, {90, TCP_LISTEN, "/tmp/other", 0}, {91, TCP_ESTABLISHED, "/tmp/other", 92}},
         100},
        {"nobody listens there", {{120, TCP_ESTABLISHED, path, 121}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::serverSocketInode(c.sockets, path), c.inode);
    }
}

// Peers are the kernel's; claims only choose among them.
TEST(ClientProcesses, ClaimsChooseAmongTheConnectedPeers) {
    // A claim fits a peer when it is that peer's pid, or pid 1 in the
    // sandboxes of peers 700 and 800.
    auto fits = [](int32_t peer, int32_t claimed) {
        return peer == claimed || (claimed == 1 && (peer == 700 || peer == 800));
    };
    struct Case {
        const char* label;
        std::vector<int32_t> claims, peers, chosen;
    } cases[] = {
        {"truthful clients, in another order", {20, 10}, {10, 20}, {20, 10}},
        {"a made-up pid gets the peer that is left", {4242, 10}, {10, 20}, {20, 10}},
        {"another client's pid gets its own peer", {10, 10}, {20, 10}, {10, 20}},
        {"two sandboxes that both say 1", {1, 1}, {700, 800}, {700, 800}},
        {"no claim at all", {0}, {30}, {30}},
        {"more clients than peers", {10, 4242}, {10}, {10, 0}},
        {"a peer nobody can see is nobody's", {4242}, {0}, {0}},
        {"no peers", {10}, {}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::peersOfClients(c.claims, c.peers, fits), c.chosen);
    }
}

}  // namespace
}  // namespace quorvel::testing
