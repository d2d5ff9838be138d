// Who is at the other end of a server's unix socket connections, on the
// kernel's word: sock_diag lists the sockets with their peers (what `ss -xp`
// shows), and /proc/PID/fd tells which process holds each end. A sound
// server that speaks for its clients (pipewire-pulse, PulseAudio) keeps their
// credentials to itself; this is how their real pids are found.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvel::platform {

struct UnixSocket {
    uint32_t inode = 0;
    uint8_t state = 0;   // TCP_LISTEN or TCP_ESTABLISHED, as sock_diag reports them
    std::string name;    // the bound path ("\0..." for an abstract name); an accepted socket carries its listener's
    uint32_t peer = 0;   // the other end's inode, 0 when unconnected
};

// Every listening or connected unix stream socket of this network namespace;
// nothing when sock_diag cannot be asked.
std::optional<std::vector<UnixSocket>> unixStreamSockets();

// The socket inodes among a process's open descriptors; empty when unreadable.
std::set<uint32_t> socketInodesOf(int32_t pid);

// The peer inodes of the connections a server accepted: its connected
// sockets named like one of its listening ones (only `listener` when one is
// given), ascending by its own inode. That is accepting order as long as the
// server accepted them on one CPU: the kernel numbers sockets from per-CPU
// batches, so connections accepted on different CPUs may come out of order.
std::vector<uint32_t> acceptedPeerInodes(const std::vector<UnixSocket>& sockets, const std::set<uint32_t>& serverInodes,
                                         const std::string& listener = {});

// The socket a server on `name` would be found by: one of the connections it
// accepted there (the oldest), else its listening socket; 0 when nobody
// listens on `name`. A socket-activated server shares its listening socket
// with the service manager that made it, never its connections.
uint32_t serverSocketInode(const std::vector<UnixSocket>& sockets, const std::string& name);

// The process serving the unix socket bound to `name` (a path, or "\0..."
// for an abstract name); 0 when sock_diag cannot be asked, nobody in this
// network namespace listens there, or the server is not visible to us.
int32_t socketServer(const std::string& name);

// The process holding each socket inode, 0 where none visible to us holds it.
// `likely` is searched first; every other process only for inodes not found there.
std::vector<int32_t> socketHolders(const std::vector<uint32_t>& inodes, const std::vector<int32_t>& likely);

// The client processes of a server's unix sockets (only those accepted on
// `listener` when one is given), one per accepted connection (0 where the
// holder is not visible), in accepting order.
std::vector<int32_t> connectedClients(int32_t serverPid, const std::vector<int32_t>& likely = {},
                                      const std::string& listener = {});

}  // namespace quorvel::platform
