// What the graph means as audio objects: which nodes are devices, which one
// is the default, a source's input format, and which processes record or
// play now. Pure functions of a GraphView.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/audio_model/process_activity.h"
#include "platform/pipewire/graph_view.h"

namespace quorvel::platform::pipewire {

using audio_model::ProcessActivity;

bool isOwnNode(const ViewNode& node);  // named "quorvel-...": made by an agent, never a device
bool isSource(const ViewNode& node);   // a device class with an input stream (source or duplex)
bool isSink(const ViewNode& node);     // a device class with an output stream (sink or duplex)
bool isDevice(const ViewNode& node);   // a named source or sink that no agent made

// The device that the "default" metadata names, if it is on the graph. An
// input default that names a sink is its monitor, not a microphone: none.
const ViewNode* defaultDevice(const GraphView& view, bool input);

// A source's input format, F32 interleaved: channels from the Format param
// (EnumFormat before it ran, else audio.channels), rate from Format, else the
// graph's clock.rate.
std::optional<RawAudioFormat> inputFormat(const GraphView& view, const ViewNode& node);

// Stream/{Input,Output}/Audio nodes that are no internal plumbing (loopbacks,
// filter chains).
bool isApplicationStream(const ViewNode& node);

// True when a link into the node comes from a microphone (a source or duplex
// device): monitor captures and app-to-app captures do not count.
bool recordsFromMicrophone(const GraphView& view, const ViewNode& node);

// One entry per process that owns an application stream, keyed by pid; this
// process's own streams are left out (other agents are ordinary clients).
// A process records while one of its capture streams runs and records from a
// microphone, and plays while one of its playback streams runs.
std::map<int32_t, ProcessActivity> processActivity(const GraphView& view);

}  // namespace quorvel::platform::pipewire
