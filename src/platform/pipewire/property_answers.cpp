// The property table, answered from the registry cache.
#include <algorithm>
#include <cstring>

#include "platform/pipewire/device_model.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/pipewire/process_objects.h"
#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::pipewire {
namespace {

template <typename T>
std::vector<uint8_t> bytesOf(const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

std::vector<uint8_t> bytesOf(const std::vector<AudioObjectID>& ids) {
    std::vector<uint8_t> bytes(ids.size() * sizeof(AudioObjectID));
    if (!ids.empty()) std::memcpy(bytes.data(), ids.data(), bytes.size());
    return bytes;
}

// F32 interleaved, as the capture stream delivers it.
AudioStreamBasicDescription describe(const RawAudioFormat& format) {
    AudioStreamBasicDescription description{};
    description.mSampleRate = format.rate;
    description.mFormatID = kAudioFormatLinearPCM;
    description.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    description.mBytesPerFrame = format.channels * uint32_t(sizeof(float));
    description.mBytesPerPacket = description.mBytesPerFrame;
    description.mFramesPerPacket = 1;
    description.mChannelsPerFrame = format.channels;
    description.mBitsPerChannel = 32;
    return description;
}

}  // namespace

OSStatus PipeWireHardware::answer(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value) {
    if (ids_.kindOf(object) == ObjectIds::Kind::tap) return tapProperty(object, address, value);
    // The first read waits for the registry's initial burst; reads of the
    // system object (device and process lists, defaults) see the daemon's now.
    if (object == kAudioObjectSystemObject || !caughtUp_) {
        if (OSStatus status = catchUp(); status != noErr) return status;
        caughtUp_ = true;
    }
    if (object == kAudioObjectSystemObject) return systemProperty(address, value);
    auto key = ids_.keyOf(object);
    if (!key) return kStatusUnknownObject;
    if (key->first == ObjectIds::Kind::node) {
        const NodeEntry* node = deviceNode(object);
        return node ? deviceProperty(*node, address, value) : kStatusUnknownObject;
    }
    if (key->first == ObjectIds::Kind::process) return processProperty(int32_t(key->second), address, value);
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
    if (!graph_ || !key || key->first != ObjectIds::Kind::node) return nullptr;
    for (const auto& [id, node] : graph_->nodes())
        if (node->serial == key->second) return isDevice(*node) ? node.get() : nullptr;
    return nullptr;
}

OSStatus PipeWireHardware::systemProperty(const AudioObjectPropertyAddress& address, Value& value) {
    switch (address.mSelector) {
    case kAudioHardwarePropertyDevices: {
        // In the order the devices appeared (serials only grow).
        std::vector<const NodeEntry*> nodes;
        for (const auto& [id, node] : graph_->nodes())
            if (isDevice(*node)) nodes.push_back(node.get());
        std::sort(nodes.begin(), nodes.end(), [](auto* a, auto* b) { return a->serial < b->serial; });
        std::vector<AudioObjectID> devices;
        for (const NodeEntry* node : nodes) devices.push_back(idOf(*node));
        value.bytes = bytesOf(devices);
        return noErr;
    }
    case kAudioHardwarePropertyDefaultInputDevice:
    case kAudioHardwarePropertyDefaultOutputDevice: {
        const NodeEntry* node = defaultDevice(*graph_, address.mSelector == kAudioHardwarePropertyDefaultInputDevice);
        value.bytes = bytesOf(node ? idOf(*node) : kAudioObjectUnknown);
        return noErr;
    }
    case kAudioHardwarePropertyProcessObjectList: {
        std::vector<AudioObjectID> processes;
        for (const auto& [pid, activity] : activity())
            processes.push_back(ids_.idFor(ObjectIds::Kind::process, uint64_t(pid)));
        std::sort(processes.begin(), processes.end());
        value.bytes = bytesOf(processes);
        return noErr;
    }
    default:
        return kStatusUnknownProperty;
    }
}

OSStatus PipeWireHardware::deviceProperty(const NodeEntry& node, const AudioObjectPropertyAddress& address,
                                          Value& value) {
    switch (address.mSelector) {
    case kAudioDevicePropertyDeviceUID:
        value.text = node.prop(PW_KEY_NODE_NAME);
        return noErr;
    case kAudioObjectPropertyName:
        value.text = deviceName(node);
        return value.text ? noErr : kStatusUnknownProperty;
    case kAudioDevicePropertyStreams: {
        // One stream per direction the device has; a sink's monitor is no input.
        std::vector<AudioObjectID> streams;
        if (address.mScope == kAudioObjectPropertyScopeInput && isSource(node))
            streams.push_back(ids_.idFor(ObjectIds::Kind::inputStream, node.serial));
        else if (address.mScope == kAudioObjectPropertyScopeOutput && isSink(node))
            streams.push_back(ids_.idFor(ObjectIds::Kind::outputStream, node.serial));
        value.bytes = bytesOf(streams);
        return noErr;
    }
    case kAudioDevicePropertyStreamFormat: {
        if (address.mScope != kAudioObjectPropertyScopeInput) return kStatusUnknownProperty;
        auto format = inputFormat(*graph_, node);
        if (!format) return kStatusUnknownProperty;
        value.bytes = bytesOf(describe(*format));
        return noErr;
    }
    default:
        return kStatusUnknownProperty;
    }
}

OSStatus PipeWireHardware::processProperty(int32_t pid, const AudioObjectPropertyAddress& address, Value& value) {
    const auto& processes = activity();
    auto where = processes.find(pid);
    if (where == processes.end()) return kStatusUnknownObject;
    switch (address.mSelector) {
    case kAudioProcessPropertyPID:
        value.bytes = bytesOf(pid);
        return noErr;
    case kAudioProcessPropertyIsRunningInput:
        value.bytes = bytesOf(uint32_t(where->second.input ? 1 : 0));
        return noErr;
    case kAudioProcessPropertyIsRunningOutput:
        value.bytes = bytesOf(uint32_t(where->second.output ? 1 : 0));
        return noErr;
    case fourCC("pirn"): {
        // A node property is a C string: NUL separates the names unambiguously.
        std::string names;
        for (const auto& name : where->second.inputNames) {
            if (!names.empty()) names.push_back('\0');
            names += name;
        }
        value.text = std::move(names);
        return noErr;
    }
    default:
        return kStatusUnknownProperty;
    }
}

}  // namespace quorvel::platform::pipewire
