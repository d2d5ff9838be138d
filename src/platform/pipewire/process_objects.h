// The audio process objects: one per process that owns an audio stream node.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/pipewire/graph.h"
#include "platform/pipewire/graph_policy.h"

namespace quorvel::platform::pipewire {

// The process that owns a stream node: the node's application.process.id,
// else its client's (application.process.id for pulse clients, the socket
// peer's pipewire.sec.pid for native ones); 0 when unknown.
int32_t streamOwner(const Graph& graph, const NodeEntry& node);

// Keyed by pid, ascending; this process's own streams are left out (see
// graph_policy.h for the rules).
std::map<int32_t, ProcessActivity> processActivity(const Graph& graph);

}  // namespace quorvel::platform::pipewire
