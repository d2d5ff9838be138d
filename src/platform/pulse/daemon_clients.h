// Who a PulseAudio daemon's clients are, on the kernel's word. The daemon
// keeps its clients' socket credentials to itself, and what a client says of
// itself (application.process.id) is any number it likes. The kernel still
// names the process at the other end of each connection on the daemon's
// socket, in about the order the daemon accepted them: the order of the
// clients' indexes. A client's claim picks which of those processes it is
// (and only then does the order decide, for clients whose claim fits none).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform::pulse {

struct DaemonClient {
    bool throughSocket = false;  // connected through the daemon's socket, not one of its own modules
    int32_t claim = 0;           // its application.process.id, 0 when it has none
};

// The unix socket path a context's server string names ("unix:/run/...",
// "{machine id}unix:/run/...", "/run/..."); empty for any other transport.
std::string socketPathOf(std::string_view server);

// Whether a client with this driver came in through the daemon's socket:
// the native protocol's clients do; every other driver is one of the
// daemon's own modules, which no peer stands behind.
bool cameThroughSocket(std::string_view driver);

// Matches the clients' claims (in the order they connected) with the
// connected peers: one process per client, 0 where none.
using ClientPairing =
    std::function<std::vector<int32_t>(const std::vector<int32_t>& claims, const std::vector<int32_t>& peers)>;

// The process of each client that came through the socket, by its index:
// `pair` takes their claims by ascending index and the peers in accepting
// order. The daemon's own clients are not in the result.
std::map<uint32_t, int32_t> socketClientProcesses(const std::map<uint32_t, DaemonClient>& clients,
                                                  const std::vector<int32_t>& peers, const ClientPairing& pair);

}  // namespace quorvel::platform::pulse
