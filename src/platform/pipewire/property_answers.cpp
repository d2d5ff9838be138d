// The property table, answered from the registry cache.
#include <algorithm>
#include <cstring>

#include "platform/pipewire/device_model.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/pipewire/process_objects.h"
#include "platform/pipewire/statuses.h"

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

constexpr FourCharCode kScopeInput = fourCC("inpt");
constexpr FourCharCode kScopeOutput = fourCC("outp");

}  // namespace

OSStatus PipeWireHardware::answer(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value) {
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
    case fourCC("dev#"): {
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
    case fourCC("dIn "):
    case fourCC("dOut"): {
        const NodeEntry* node = defaultDevice(*graph_, address.mSelector == fourCC("dIn "));
        value.bytes = bytesOf(node ? idOf(*node) : kAudioObjectUnknown);
        return noErr;
    }
    case fourCC("prs#"): {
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
    case fourCC("uid "):
        value.text = node.prop(PW_KEY_NODE_NAME);
        return noErr;
    case fourCC("lnam"):
        value.text = deviceName(node);
        return value.text ? noErr : kStatusUnknownProperty;
    case fourCC("stm#"): {
        // One stream per direction the device has; a sink's monitor is no input.
        std::vector<AudioObjectID> streams;
        if (address.mScope == kScopeInput && isSource(node))
            streams.push_back(ids_.idFor(ObjectIds::Kind::inputStream, node.serial));
        else if (address.mScope == kScopeOutput && isSink(node))
            streams.push_back(ids_.idFor(ObjectIds::Kind::outputStream, node.serial));
        value.bytes = bytesOf(streams);
        return noErr;
    }
    case fourCC("sfmt"): {
        if (address.mScope != kScopeInput) return kStatusUnknownProperty;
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
    case fourCC("ppid"):
        value.bytes = bytesOf(pid);
        return noErr;
    case fourCC("piri"):
        value.bytes = bytesOf(uint32_t(where->second.input ? 1 : 0));
        return noErr;
    case fourCC("piro"):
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
