#include "platform/linux/audio_model/property_table.h"

#include <algorithm>
#include <cstring>

#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::audio_model {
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

}  // namespace

AudioStreamBasicDescription floatFormat(uint32_t rate, uint32_t channels) {
    AudioStreamBasicDescription description{};
    description.mSampleRate = rate;
    description.mFormatID = kAudioFormatLinearPCM;
    description.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    description.mBytesPerFrame = channels * uint32_t(sizeof(float));
    description.mBytesPerPacket = description.mBytesPerFrame;
    description.mFramesPerPacket = 1;
    description.mChannelsPerFrame = channels;
    description.mBitsPerChannel = 32;
    return description;
}

OSStatus answerSystem(const SystemFacts& system, const AudioObjectPropertyAddress& address, PropertyValue& value) {
    switch (address.mSelector) {
    case kAudioHardwarePropertyDevices:
        value.bytes = bytesOf(system.devices);
        return noErr;
    case kAudioHardwarePropertyDefaultInputDevice:
        value.bytes = bytesOf(system.defaultInput);
        return noErr;
    case kAudioHardwarePropertyDefaultOutputDevice:
        value.bytes = bytesOf(system.defaultOutput);
        return noErr;
    case kAudioHardwarePropertyProcessObjectList: {
        auto processes = system.processes;
        std::sort(processes.begin(), processes.end());
        value.bytes = bytesOf(processes);
        return noErr;
    }
    default:
        return kStatusUnknownProperty;
    }
}

OSStatus answerDevice(const DeviceFacts& device, ObjectIds& ids, const AudioObjectPropertyAddress& address,
                      PropertyValue& value) {
    switch (address.mSelector) {
    case kAudioDevicePropertyDeviceUID:
        value.text = device.uid;
        return noErr;
    case kAudioObjectPropertyName:
        value.text = device.name;
        return value.text ? noErr : kStatusUnknownProperty;
    case kAudioDevicePropertyStreams: {
        // One stream per direction the device has; a sink's monitor is no input.
        std::vector<AudioObjectID> streams;
        if (address.mScope == kAudioObjectPropertyScopeInput && device.input)
            streams.push_back(ids.idFor(ObjectIds::Kind::inputStream, device.key));
        else if (address.mScope == kAudioObjectPropertyScopeOutput && device.output)
            streams.push_back(ids.idFor(ObjectIds::Kind::outputStream, device.key));
        value.bytes = bytesOf(streams);
        return noErr;
    }
    case kAudioDevicePropertyStreamFormat:
        if (address.mScope != kAudioObjectPropertyScopeInput || !device.input || !device.rate || !device.channels)
            return kStatusUnknownProperty;
        value.bytes = bytesOf(floatFormat(device.rate, device.channels));
        return noErr;
    default:
        return kStatusUnknownProperty;
    }
}

OSStatus answerProcess(int32_t pid, const ProcessActivity& activity, const AudioObjectPropertyAddress& address,
                       PropertyValue& value) {
    switch (address.mSelector) {
    case kAudioProcessPropertyPID:
        value.bytes = bytesOf(pid);
        return noErr;
    case kAudioProcessPropertyIsRunningInput:
        value.bytes = bytesOf(uint32_t(activity.input ? 1 : 0));
        return noErr;
    case kAudioProcessPropertyIsRunningOutput:
        value.bytes = bytesOf(uint32_t(activity.output ? 1 : 0));
        return noErr;
    case kAudioProcessPropertyInputStreamNames: {
        // A stream's name is a C string: NUL separates the names unambiguously.
        std::string names;
        for (const auto& name : activity.inputNames) {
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

OSStatus answerTap(const std::optional<AudioStreamBasicDescription>& format, const AudioObjectPropertyAddress& address,
                   PropertyValue& value) {
    if (address.mSelector != kAudioTapPropertyFormat) return kTapBadProperty;
    if (!format) return kTapUnknownObject;
    value.bytes.resize(sizeof *format);
    std::memcpy(value.bytes.data(), &*format, sizeof *format);
    return noErr;
}

OSStatus copyOut(PropertyValue&& value, uint32_t& size, void* data) {
    if (value.text) {
        // A partial reference would be useless and leak: all 8 bytes or nothing.
        if (size < sizeof(TextRef)) return kStatusBadPropertySize;
        TextRef text = new std::string(std::move(*value.text));
        std::memcpy(data, &text, sizeof text);
        size = sizeof text;
        return noErr;
    }
    uint32_t written = std::min<uint32_t>(size, uint32_t(value.bytes.size()));
    if (written > 0) std::memcpy(data, value.bytes.data(), written);
    size = written;
    return noErr;
}

}  // namespace quorvel::platform::audio_model
