#include "platform/pipewire/graph_policy.h"

#include "platform/pipewire/device_model.h"

namespace quorvel::platform::pipewire {

bool isOwnNode(const ViewNode& node) { return node.name.starts_with(kOwnNodePrefix); }

bool isSource(const ViewNode& node) {
    return node.mediaClass == "Audio/Source" || node.mediaClass == "Audio/Source/Virtual" ||
           node.mediaClass == "Audio/Duplex";
}

bool isSink(const ViewNode& node) { return node.mediaClass == "Audio/Sink" || node.mediaClass == "Audio/Duplex"; }

bool isDevice(const ViewNode& node) { return (isSource(node) || isSink(node)) && !isOwnNode(node) && !node.name.empty(); }

const ViewNode* defaultDevice(const GraphView& view, bool input) {
    const auto& json = input ? view.defaultSource : view.defaultSink;
    if (!json) return nullptr;
    auto name = nameFromJson(*json);
    if (!name) return nullptr;
    for (const auto& [id, node] : view.nodes) {
        if (!isDevice(node) || node.name != *name) continue;
        if (input ? !isSource(node) : !isSink(node)) return nullptr;
        return &node;
    }
    return nullptr;
}

std::optional<RawAudioFormat> inputFormat(const GraphView& view, const ViewNode& node) {
    if (!isSource(node)) return std::nullopt;
    RawAudioFormat format;
    if (node.format) format = *node.format;
    else if (node.enumFormat) format = *node.enumFormat;
    if (format.channels == 0) {
        // No param yet: what the node says of itself.
        if (node.channelsProperty == 0) return std::nullopt;
        format.channels = node.channelsProperty;
    }
    if ((!node.format || node.format->rate == 0) && view.clockRate != 0) format.rate = view.clockRate;
    if (format.rate == 0) return std::nullopt;
    return format;
}

bool isApplicationStream(const ViewNode& node) {
    if (node.mediaClass != "Stream/Output/Audio" && node.mediaClass != "Stream/Input/Audio") return false;
    return !node.linkGroup;
}

bool recordsFromMicrophone(const GraphView& view, const ViewNode& node) {
    if (node.captureSink) return false;
    for (const auto& link : view.links) {
        if (link.inputNode != node.id) continue;
        const ViewNode* from = view.node(link.outputNode);
        if (from && isDevice(*from) && isSource(*from)) return true;
    }
    return false;
}

std::map<int32_t, ProcessActivity> processActivity(const GraphView& view) {
    std::map<int32_t, ProcessActivity> processes;
    for (const auto& [id, node] : view.nodes) {
        if (!isApplicationStream(node)) continue;
        if (node.pid <= 0 || node.pid == view.selfPid) continue;
        auto& activity = processes[node.pid];
        if (node.state != NodeState::running) continue;
        if (node.mediaClass == "Stream/Output/Audio") activity.output = true;
        else if (recordsFromMicrophone(view, node)) {
            activity.input = true;
            if (!node.mediaName.empty()) activity.inputNames.push_back(node.mediaName);
        }
    }
    return processes;
}

}  // namespace quorvel::platform::pipewire
