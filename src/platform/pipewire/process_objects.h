// The audio process objects: one per process that owns an audio stream node.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/pipewire/graph.h"

namespace quorvel::platform::pipewire {

struct ProcessActivity {
    bool input = false;   // a running capture stream of it records from a microphone
    bool output = false;  // a playback stream of it is running
    // The media.name of each running stream that records from a microphone
    // (Firefox names it after the tab that opened it), in node order.
    std::vector<std::string> inputNames;
};

// The process that owns a stream node: the node's application.process.id,
// else its client's (application.process.id for pulse clients, the socket
// peer's pipewire.sec.pid for native ones); 0 when unknown.
int32_t streamOwner(const Graph& graph, const NodeEntry& node);

// True for application audio streams: Stream/{Input,Output}/Audio nodes that
// are no internal plumbing (loopbacks, filter chains).
bool isApplicationStream(const NodeEntry& node);

// True when the node's input is linked from a microphone (a source or duplex
// device), so monitor captures and app-to-app captures do not count.
bool recordsFromMicrophone(const Graph& graph, const NodeEntry& node);

// Keyed by pid, ascending; this process's own streams are left out.
std::map<int32_t, ProcessActivity> processActivity(const Graph& graph);

}  // namespace quorvel::platform::pipewire
