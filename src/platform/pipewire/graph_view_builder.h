// Copies the registry cache into a GraphView. Under the loop lock.
#pragma once

#include "platform/pipewire/graph.h"
#include "platform/pipewire/graph_view.h"

namespace quorvel::platform::pipewire {

enum class StreamOwners {
    resolve,    // each audio stream node's owning process, from its client's credentials (see process_objects.h)
    playbacks,  // the same for Stream/Output/Audio nodes only: all a tap asks about
    skip,     // pid 0 everywhere: cheaper, for questions about devices only
};

ViewNode viewOf(const Graph& graph, const NodeEntry& node, StreamOwners owners);
GraphView viewOf(const Graph& graph, StreamOwners owners);
// The "settings" metadata's clock.rate, 0 when unset or no number.
uint32_t clockRateOf(const Graph& graph);

}  // namespace quorvel::platform::pipewire
