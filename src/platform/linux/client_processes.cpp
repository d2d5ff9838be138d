#include "platform/linux/client_processes.h"

#include "platform/linux/sandbox_pid.h"
#include "platform/linux/user_process.h"

namespace quorvel::platform {

std::vector<int32_t> peersOfClients(const std::vector<int32_t>& claims, const std::vector<int32_t>& peers,
                                    const ClaimFits& fits) {
    std::vector<int32_t> chosen(claims.size(), 0);
    std::vector<bool> taken(peers.size(), false);
    for (size_t peer = 0; peer < peers.size(); ++peer) taken[peer] = peers[peer] <= 0;
    for (size_t client = 0; client < claims.size(); ++client) {
        if (claims[client] <= 0) continue;
        for (size_t peer = 0; peer < peers.size(); ++peer) {
            if (taken[peer] || !fits(peers[peer], claims[client])) continue;
            chosen[client] = peers[peer];
            taken[peer] = true;
            break;
        }
    }
    // A client that claims nothing, or a pid it is not, is still one of the
    // connected processes: never the pid it made up.
    size_t next = 0;
    for (size_t client = 0; client < claims.size(); ++client) {
        if (chosen[client] != 0) continue;
        while (next < peers.size() && taken[next]) ++next;
        if (next == peers.size()) break;
        chosen[client] = peers[next];
        taken[next] = true;
    }
    return chosen;
}

std::vector<int32_t> clientProcesses(const std::vector<int32_t>& claims, const std::vector<int32_t>& peers) {
    auto chosen = peersOfClients(claims, peers, [](int32_t peer, int32_t claimed) {
        return sandboxProcess(peer, claimed) != 0;
    });
    for (size_t client = 0; client < claims.size(); ++client)
        if (chosen[client] != 0) chosen[client] = claimedWithin(chosen[client], claims[client]);
    return chosen;
}

int32_t streamOwner(int32_t process, int32_t claimed, uid_t uid) {
    if (process <= 0) return 0;
    int32_t owner = claimedWithin(process, claimed);
    return isRunningProcessOf(owner, uid) ? owner : 0;
}

}  // namespace quorvel::platform
