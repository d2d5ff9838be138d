// The property table, answered from the registry cache.
#include <algorithm>
#include <cstring>

#include "platform/pipewire/device_model.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/pipewire/process_objects.h"
#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"
#include "platform/linux/audio_model/property_table.h"

namespace quorvel::platform::pipewire {
namespace {

audio_model::DeviceFacts factsOf(const Graph& graph, const NodeEntry& node) {
    audio_model::DeviceFacts facts;
    facts.key = node.serial;
    facts.uid = node.prop(PW_KEY_NODE_NAME);
    facts.name = deviceName(node);
    facts.input = isSource(node);
    facts.output = isSink(node);
    if (facts.input) {
        if (auto format = inputFormat(graph, node)) {
            facts.rate = format->rate;
            facts.channels = format->channels;
        }
    }
    return facts;
}

}  // namespace

OSStatus PipeWireHardware::answer(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value) {
    if (ids_.kindOf(object) == audio_model::ObjectIds::Kind::tap) return tapProperty(object, address, value);
    // The first read waits for the registry's initial burst; reads of the
    // system object (device and process lists, defaults) see the daemon's now.
    if (object == kAudioObjectSystemObject || !caughtUp_) {
        if (OSStatus status = catchUp(); status != noErr) return status;
        caughtUp_ = true;
    }
    if (object == kAudioObjectSystemObject) return systemProperty(address, value);
    auto key = ids_.keyOf(object);
    if (!key) return kStatusUnknownObject;
    if (key->first == audio_model::ObjectIds::Kind::node) {
        const NodeEntry* node = deviceNode(object);
        return node ? deviceProperty(*node, address, value) : kStatusUnknownObject;
    }
    if (key->first == audio_model::ObjectIds::Kind::process) return processProperty(int32_t(key->second), address, value);
    return kStatusUnknownProperty;
}

const std::map<int32_t, ProcessActivity>& PipeWireHardware::activity() {
    constexpr auto kFresh = std::chrono::milliseconds(100);
    auto now = std::chrono::steady_clock::now();
    if (!activity_ || now - activityAt_ >= kFresh) {
        activity_ = processActivity(*graph_);
        activityAt_ = now;
    }
    return *activity_;
}

const NodeEntry* PipeWireHardware::deviceNode(AudioObjectID object) {
    auto key = ids_.keyOf(object);
    if (!graph_ || !key || key->first != audio_model::ObjectIds::Kind::node) return nullptr;
    for (const auto& [id, node] : graph_->nodes())
        if (node->serial == key->second) return isDevice(*node) ? node.get() : nullptr;
    return nullptr;
}

OSStatus PipeWireHardware::systemProperty(const AudioObjectPropertyAddress& address, Value& value) {
    audio_model::SystemFacts system;
    switch (address.mSelector) {
    case kAudioHardwarePropertyDevices: {
        // In the order the devices appeared (serials only grow).
        std::vector<const NodeEntry*> nodes;
        for (const auto& [id, node] : graph_->nodes())
            if (isDevice(*node)) nodes.push_back(node.get());
        std::sort(nodes.begin(), nodes.end(), [](auto* a, auto* b) { return a->serial < b->serial; });
        for (const NodeEntry* node : nodes) system.devices.push_back(idOf(*node));
        break;
    }
    case kAudioHardwarePropertyDefaultInputDevice:
    case kAudioHardwarePropertyDefaultOutputDevice: {
        bool input = address.mSelector == kAudioHardwarePropertyDefaultInputDevice;
        const NodeEntry* node = defaultDevice(*graph_, input);
        (input ? system.defaultInput : system.defaultOutput) = node ? idOf(*node) : kAudioObjectUnknown;
        break;
    }
    case kAudioHardwarePropertyProcessObjectList:
        for (const auto& [pid, activity] : activity())
            system.processes.push_back(ids_.idFor(audio_model::ObjectIds::Kind::process, uint64_t(pid)));
        break;
    }
    return audio_model::answerSystem(system, address, value);
}

OSStatus PipeWireHardware::deviceProperty(const NodeEntry& node, const AudioObjectPropertyAddress& address,
                                          Value& value) {
    return audio_model::answerDevice(factsOf(*graph_, node), ids_, address, value);
}

OSStatus PipeWireHardware::processProperty(int32_t pid, const AudioObjectPropertyAddress& address, Value& value) {
    const auto& processes = activity();
    auto where = processes.find(pid);
    if (where == processes.end()) return kStatusUnknownObject;
    return audio_model::answerProcess(pid, where->second, address, value);
}

}  // namespace quorvel::platform::pipewire
