// Which links a process tap wants on the graph, and what to do with the links
// it holds: pure functions of a GraphView, so the whole link policy can be
// checked on hand-written graphs.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pipewire/graph_view.h"

namespace quorvel::platform::pipewire {

// The processes a tap follows: a mix-down of the listed pids, or every
// application stream but the listed pids.
struct TapSelection {
    bool mixdown = false;
    std::set<int32_t> pids;
};

// The output device an aggregate device is bound to. Following the default,
// it is whatever sink the default names now and never silences the tap; a
// fixed one never falls back to another sink: while no sink of that name is
// on the graph, the tap hears nothing.
struct MainOutputRule {
    std::string uid;              // the sink's node.name, as named when the aggregate was made
    bool followsDefault = false;  // true when no output device was named
};

// (output port of a tapped stream, input port of the capture node)
using PortPair = std::pair<uint32_t, uint32_t>;

// Whether the tap follows this node: a Stream/Output/Audio node past its
// creation, no agent's own node; for a global tap also no loopback, filter
// chain or monitor stream, nor this process.
bool followsNode(const GraphView& view, const TapSelection& selection, const ViewNode& node);

// The sink the main output is on now, null when there is none.
const ViewNode* mainOutput(const GraphView& view, const MainOutputRule& rule);

// True while the tap may hear anything: always when it follows the default,
// only while its sink is there when fixed.
bool tapHears(const GraphView& view, const MainOutputRule& rule);

// Every link the tap wants into `captureNode`'s FL and FR inputs: each
// non-monitor output port of every followed stream that plays somewhere
// (has a link into anything but our capture node: a stream linked to us
// alone could be grouped with us under a driver that never runs), mapped
// onto FL/FR by its channel. Empty while the capture node has no FL and FR
// inputs yet, or while the tap hears nothing.
std::set<PortPair> wantedTapLinks(const GraphView& view, const TapSelection& selection, uint32_t captureNode,
                                  const MainOutputRule& rule);

// The global ids of the links in the error state: the tap treats those of
// its own as gone and makes them again.
std::set<uint32_t> failedLinks(const GraphView& view);

// A link the tap made: still there, or gone (someone removed it, the daemon
// refused it, or it failed), and when it was last made.
struct HeldLink {
    bool alive = true;
    std::chrono::steady_clock::time_point made;
};

struct LinkPlan {
    std::vector<PortPair> drop;  // destroy if alive, and forget
    std::vector<PortPair> make;  // create now (after the drops)
    std::optional<std::chrono::milliseconds> retryIn;  // look again then: a gone link is not due yet
};

// Links not wanted are dropped; wanted ones not held are made; a wanted link
// that is gone is made again, but not sooner than `interval` after its last
// making, so a pair the daemon keeps refusing is tried at that pace, never in
// a busy loop.
LinkPlan planLinks(const std::set<PortPair>& wanted, const std::map<PortPair, HeldLink>& held,
                   std::chrono::steady_clock::time_point now, std::chrono::milliseconds interval);

}  // namespace quorvel::platform::pipewire
