#include "platform/pipewire/device_model.h"

#include <spa/utils/json.h>

#include <cstdlib>
#include <cstring>

#include "base/integer_text.h"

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
    auto json = graph.metadata("default", input ? "default.audio.source" : "default.audio.sink");
    if (!json) return nullptr;
    auto name = nameFromJson(*json);
    if (!name) return nullptr;
    for (const auto& [id, node] : graph.nodes()) {
        if (!isDevice(*node) || node->prop(PW_KEY_NODE_NAME) != *name) continue;
        if (input ? !isSource(*node) : !isSink(*node)) return nullptr;
        return node.get();
    }
    return nullptr;
}

std::optional<RawAudioFormat> inputFormat(const Graph& graph, const NodeEntry& node) {
    if (!isSource(node)) return std::nullopt;
    RawAudioFormat format;
    if (node.format) format = *node.format;
    else if (node.enumFormat) format = *node.enumFormat;
    if (format.channels == 0) {
        // No param yet: what the node says of itself.
        uint32_t channels = parseUInt32(node.prop(PW_KEY_AUDIO_CHANNELS)).value_or(0);
        if (channels == 0) return std::nullopt;
        format.channels = channels;
    }
    if (!node.format || node.format->rate == 0) {
        auto clockRate = graph.metadata("settings", "clock.rate");
        uint32_t rate = clockRate ? parseUInt32(*clockRate).value_or(0) : 0;
        if (rate != 0) format.rate = rate;
    }
    if (format.rate == 0) return std::nullopt;
    return format;
}

}  // namespace quorvel::platform::pipewire
