// The processes behind the clients of a sound server that speaks for them
// (pipewire-pulse, PulseAudio): the kernel names the processes connected to
// the server's socket; each client's own application.process.id only picks
// which of them, or which process inside that one's sandbox, it is.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel::platform {

// Whether `claimed` can be the client connected from `peer`.
using ClaimFits = std::function<bool(int32_t peer, int32_t claimed)>;

// For each client (its claimed pid, 0 when none, in the order it connected),
// the peer it is: first the clients whose claim fits a peer, each peer going
// to one client only; then, in order, every other client gets a peer nobody
// took. 0 for a client left without one. Peers of 0 (not visible) are skipped.
std::vector<int32_t> peersOfClients(const std::vector<int32_t>& claims, const std::vector<int32_t>& peers,
                                    const ClaimFits& fits);

// The same with the real sandbox rule, and each client's final pid: the
// process its claim picks inside its peer's sandbox, else the peer.
std::vector<int32_t> clientProcesses(const std::vector<int32_t>& claims, const std::vector<int32_t>& peers);

// Who a stream of the client `process` belongs to: the process its claim
// (the stream's own, else its client's) picks inside that one's sandbox, else
// `process`; 0 unless that is a running process of `uid`.
int32_t streamOwner(int32_t process, int32_t claimed, uid_t uid);

}  // namespace quorvel::platform
