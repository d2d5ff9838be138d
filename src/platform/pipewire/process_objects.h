// The audio process objects: one per process that owns an audio stream node.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/pipewire/graph.h"
#include "platform/pipewire/graph_policy.h"

namespace quorvel::platform::pipewire {

// Who owns each stream node, on the kernel's word: the client's
// pipewire.sec.pid, or for a client of pipewire-pulse (whose credentials are
// pipewire-pulse's own) the process connected to pipewire-pulse's socket.
// The application.process.id a client sets only picks a process inside that
// process's sandbox. One lookup serves one copy of the graph: the socket
// table is asked once, and only when a pulse client owns a stream.
class StreamOwnerLookup {
public:
    explicit StreamOwnerLookup(const Graph& graph) : graph_(graph) {}
    // 0 when unknown, or not a running process of this user.
    int32_t ownerOf(const NodeEntry& node);

private:
    int32_t pulseClientProcess(const ClientEntry& client, int32_t server);

    const Graph& graph_;
    std::map<int32_t, std::map<uint32_t, int32_t>> pulseClients_;  // server pid -> client id -> process
};

// Keyed by pid, ascending; this process's own streams are left out (see
// graph_policy.h for the rules).
std::map<int32_t, ProcessActivity> processActivity(const Graph& graph);

}  // namespace quorvel::platform::pipewire
