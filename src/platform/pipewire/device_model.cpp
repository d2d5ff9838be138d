#include "platform/pipewire/device_model.h"

#include <spa/utils/json.h>

#include <cstring>

#include "platform/pipewire/graph_policy.h"
#include "platform/pipewire/graph_view_builder.h"

namespace quorvel::platform::pipewire {

bool isOwnNode(const NodeEntry& node) { return node.prop(PW_KEY_NODE_NAME).starts_with(kOwnNodePrefix); }

bool isSource(const NodeEntry& node) {
    const auto& mediaClass = node.mediaClass();
    return mediaClass == "Audio/Source" || mediaClass == "Audio/Source/Virtual" || mediaClass == "Audio/Duplex";
}

bool isSink(const NodeEntry& node) {
    const auto& mediaClass = node.mediaClass();
    return mediaClass == "Audio/Sink" || mediaClass == "Audio/Duplex";
}

bool isDevice(const NodeEntry& node) {
    return (isSource(node) || isSink(node)) && !isOwnNode(node) && !node.prop(PW_KEY_NODE_NAME).empty();
}

std::optional<std::string> deviceName(const NodeEntry& node) {
    for (const char* key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK})
        if (auto value = node.prop(key); !value.empty()) return value;
    return std::nullopt;
}

const NodeEntry* defaultDevice(const Graph& graph, bool input) {
    // The view must outlive the node chosen from it.
    GraphView view = viewOf(graph, StreamOwners::skip);
    const ViewNode* chosen = defaultDevice(view, input);
    return chosen ? graph.node(chosen->id) : nullptr;
}

std::optional<RawAudioFormat> inputFormat(const Graph& graph, const NodeEntry& node) {
    // Only the node and the clock rate matter: no need to copy the whole graph.
    GraphView view;
    view.clockRate = clockRateOf(graph);
    return inputFormat(view, viewOf(graph, node, StreamOwners::skip));
}

}  // namespace quorvel::platform::pipewire
