// How nodes of the registry cache read as the audio devices of the store.
#pragma once

#include <optional>
#include <string>

#include "platform/pipewire/audio_format.h"
#include "platform/pipewire/default_name.h"
#include "platform/pipewire/graph.h"

namespace quorvel::platform::pipewire {

// Nodes we create ourselves are named with this prefix; they are never
// devices, never stand for another process, and the taps ignore them.
constexpr const char* kOwnNodePrefix = "quorvel-";

bool isOwnNode(const NodeEntry& node);
bool isDevice(const NodeEntry& node);
bool isSource(const NodeEntry& node);  // a device with an input stream (source or duplex)
bool isSink(const NodeEntry& node);    // a device with an output stream (sink or duplex)
std::optional<std::string> deviceName(const NodeEntry& node);

// The device that the "default" metadata names, if it is known. An input
// default that names a sink is its monitor, not a microphone: none.
const NodeEntry* defaultDevice(const Graph& graph, bool input);

// A source's input format, F32 interleaved: channels from the Format param
// (EnumFormat before it ran), rate from Format, else the graph's clock.rate.
std::optional<RawAudioFormat> inputFormat(const Graph& graph, const NodeEntry& node);

}  // namespace quorvel::platform::pipewire
