// Typed reads of audio object properties. A failed read is never an error
// here: it gives nothing, or the empty list.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_hardware.h"
#include "platform/audio_properties.h"
#include "platform/platform.h"

namespace quorvel {

using platform::AudioObjectID;
using platform::AudioObjectPropertyAddress;
using platform::AudioStreamBasicDescription;
using platform::FourCharCode;

// Every property the system reads, the one it writes, and their scopes
// (platform/audio_properties.h).
using platform::kAudioObjectPropertyScopeGlobal;
using platform::kAudioObjectPropertyScopeInput;
using platform::kAudioObjectPropertyScopeOutput;
using platform::kAudioObjectPropertyElementMain;
using platform::kAudioHardwarePropertyDevices;
using platform::kAudioHardwarePropertyDefaultInputDevice;
using platform::kAudioHardwarePropertyDefaultOutputDevice;
using platform::kAudioHardwarePropertyProcessObjectList;
using platform::kAudioProcessPropertyPID;
using platform::kAudioProcessPropertyIsRunningInput;
using platform::kAudioProcessPropertyIsRunningOutput;
using platform::kAudioProcessPropertyInputStreamNames;
using platform::kAudioDevicePropertyDeviceUID;
using platform::kAudioObjectPropertyName;
using platform::kAudioDevicePropertyStreams;
using platform::kAudioDevicePropertyStreamFormat;
using platform::kAudioTapPropertyFormat;
using platform::kAudioTapPropertyDescription;

AudioObjectPropertyAddress address(FourCharCode selector, FourCharCode scope);

// One fixed-size value; bytes the platform does not write keep those of `initial`.
template <typename T>
std::optional<T> scalar(AudioObjectID object, FourCharCode selector, T initial,
                        FourCharCode scope = kAudioObjectPropertyScopeGlobal) {
    T value = initial;
    uint32_t size = sizeof(T);
    auto where = address(selector, scope);
    if (platform::audio().getPropertyData(object, where, size, &value) != platform::noErr) return std::nullopt;
    return value;
}

std::optional<std::string> string(AudioObjectID object, FourCharCode selector);
std::vector<AudioObjectID> list(AudioObjectID object, FourCharCode selector, FourCharCode scope);

// A status that says the audio server was not seen: none is connected, or it
// did not answer in time.
bool serverUnseen(platform::OSStatus status);
// The list, also empty when it cannot be read, or nothing when the server was not seen.
std::optional<std::vector<AudioObjectID>> seenList(AudioObjectID object, FourCharCode selector, FourCharCode scope);

}  // namespace quorvel
