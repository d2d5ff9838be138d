// A plain copy of the part of the PipeWire graph that the policies below
// decide on: nodes, ports, links and the default metadata, as values with no
// proxies and no PipeWire types. The registry cache builds it (see
// graph_view_builder.h); tests write it by hand.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/pipewire/audio_format.h"

namespace quorvel::platform::pipewire {

enum class NodeState { error, creating, suspended, idle, running };

struct ViewNode {
    uint32_t id = 0;
    uint64_t serial = 0;
    std::string name;                // node.name
    std::string mediaClass;          // media.class
    std::string description;         // node.description, else node.nick
    std::string mediaName;           // media.name: Firefox gives a recording stream its tab's title
    int32_t pid = 0;                 // the process that owns a stream node, 0 when unknown or no stream
    NodeState state = NodeState::creating;
    bool linkGroup = false;          // node.link-group is set: a loopback or filter chain
    bool streamMonitor = false;      // stream.monitor=true
    bool captureSink = false;        // stream.capture.sink=true: records a sink's monitor
    uint32_t channelsProperty = 0;   // audio.channels, 0 when unset
    std::optional<RawAudioFormat> format;      // the Format param, once the node ran
    std::optional<RawAudioFormat> enumFormat;  // its first EnumFormat
};

struct ViewPort {
    uint32_t id = 0;
    uint32_t node = 0;
    bool output = false;
    std::string channel;             // audio.channel: "FL", "MONO", "AUX0"...
    uint32_t index = 0;              // port.id, its place among the node's ports of one direction
    bool monitor = false;            // port.monitor=true: a sink's monitor port
};

struct ViewLink {
    uint32_t id = 0;
    uint32_t outputNode = 0, outputPort = 0, inputNode = 0, inputPort = 0;
    bool failed = false;  // in the error state: its formats or buffers could not be agreed
};

struct GraphView {
    std::map<uint32_t, ViewNode> nodes;
    std::map<uint32_t, ViewPort> ports;
    std::vector<ViewLink> links;
    // The "default" metadata's values as stored, JSON such as {"name": "spk"}.
    std::optional<std::string> defaultSink;    // default.audio.sink
    std::optional<std::string> defaultSource;  // default.audio.source
    uint32_t clockRate = 0;                    // the "settings" clock.rate, 0 when unset
    int32_t selfPid = 0;                       // this process: its own streams are never anybody's

    const ViewNode* node(uint32_t id) const {
        auto where = nodes.find(id);
        return where == nodes.end() ? nullptr : &where->second;
    }
};

}  // namespace quorvel::platform::pipewire
