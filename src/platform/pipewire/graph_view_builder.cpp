#include "platform/pipewire/graph_view_builder.h"

#include <unistd.h>

#include "base/integer_text.h"
#include "platform/pipewire/process_objects.h"

namespace quorvel::platform::pipewire {
namespace {

uint32_t numberOf(const std::string& text) { return parseUInt32(text).value_or(0); }

std::string propertyOf(const Properties& props, std::string_view key) {
    auto where = props.find(key);
    return where == props.end() ? std::string() : where->second;
}

NodeState stateOf(pw_node_state state) {
    switch (state) {
    case PW_NODE_STATE_ERROR: return NodeState::error;
    case PW_NODE_STATE_CREATING: return NodeState::creating;
    case PW_NODE_STATE_SUSPENDED: return NodeState::suspended;
    case PW_NODE_STATE_IDLE: return NodeState::idle;
    case PW_NODE_STATE_RUNNING: return NodeState::running;
    }
    return NodeState::error;
}

bool isAudioStream(const std::string& mediaClass) {
    return mediaClass == "Stream/Output/Audio" || mediaClass == "Stream/Input/Audio";
}

}  // namespace

namespace {

ViewNode viewOf(const NodeEntry& node, StreamOwners owners, StreamOwnerLookup& lookup) {
    ViewNode view;
    view.id = node.globalId;
    view.serial = node.serial;
    view.name = node.prop(PW_KEY_NODE_NAME);
    view.mediaClass = node.mediaClass();
    view.description = node.prop(PW_KEY_NODE_DESCRIPTION);
    if (view.description.empty()) view.description = node.prop(PW_KEY_NODE_NICK);
    view.mediaName = node.prop(PW_KEY_MEDIA_NAME);
    if ((owners == StreamOwners::resolve && isAudioStream(view.mediaClass)) ||
        (owners == StreamOwners::playbacks && view.mediaClass == "Stream/Output/Audio"))
        view.pid = lookup.ownerOf(node);
    view.state = stateOf(node.state);
    view.linkGroup = node.props.count(std::string_view(PW_KEY_NODE_LINK_GROUP)) > 0;
    view.streamMonitor = node.prop(PW_KEY_STREAM_MONITOR) == "true";
    view.captureSink = node.prop(PW_KEY_STREAM_CAPTURE_SINK) == "true";
    view.channelsProperty = numberOf(node.prop(PW_KEY_AUDIO_CHANNELS));
    view.format = node.format;
    view.enumFormat = node.enumFormat;
    return view;
}

}  // namespace

ViewNode viewOf(const Graph& graph, const NodeEntry& node, StreamOwners owners) {
    StreamOwnerLookup lookup(graph);
    return viewOf(node, owners, lookup);
}

GraphView viewOf(const Graph& graph, StreamOwners owners) {
    GraphView view;
    StreamOwnerLookup lookup(graph);
    for (const auto& [id, node] : graph.nodes()) view.nodes.emplace(id, viewOf(*node, owners, lookup));
    for (const auto& [id, port] : graph.ports()) {
        ViewPort copy;
        copy.id = id;
        copy.node = port->node;
        copy.output = port->direction == PW_DIRECTION_OUTPUT;
        copy.channel = port->channel;
        copy.index = numberOf(propertyOf(port->props, PW_KEY_PORT_ID));
        copy.monitor = propertyOf(port->props, PW_KEY_PORT_MONITOR) == "true";
        view.ports.emplace(id, std::move(copy));
    }
    for (const auto& [id, link] : graph.links())
        view.links.push_back({id, link->outputNode, link->outputPort, link->inputNode, link->inputPort,
                              link->state == PW_LINK_STATE_ERROR});
    view.defaultSink = graph.metadata("default", "default.audio.sink");
    view.defaultSource = graph.metadata("default", "default.audio.source");
    view.clockRate = clockRateOf(graph);
    view.selfPid = int32_t(getpid());
    return view;
}

uint32_t clockRateOf(const Graph& graph) {
    auto rate = graph.metadata("settings", "clock.rate");
    return rate ? numberOf(*rate) : 0;
}

}  // namespace quorvel::platform::pipewire
