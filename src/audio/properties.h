// Typed reads of audio object properties. A failed read is never an error
// here: it gives nothing, or the empty list.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_hardware.h"
#include "platform/platform.h"

namespace quorvel {

using platform::AudioObjectID;
using platform::AudioObjectPropertyAddress;
using platform::AudioStreamBasicDescription;
using platform::fourCC;
using platform::FourCharCode;

// Scopes.
constexpr FourCharCode kAudioObjectPropertyScopeGlobal = fourCC("glob");
constexpr FourCharCode kAudioObjectPropertyScopeInput = fourCC("inpt");
constexpr FourCharCode kAudioObjectPropertyScopeOutput = fourCC("outp");
constexpr uint32_t kAudioObjectPropertyElementMain = 0;

// Every property the system reads, and the one it writes.
constexpr FourCharCode kAudioHardwarePropertyDevices = fourCC("dev#");
constexpr FourCharCode kAudioHardwarePropertyDefaultInputDevice = fourCC("dIn ");
constexpr FourCharCode kAudioHardwarePropertyDefaultOutputDevice = fourCC("dOut");
constexpr FourCharCode kAudioHardwarePropertyProcessObjectList = fourCC("prs#");
constexpr FourCharCode kAudioProcessPropertyPID = fourCC("ppid");
constexpr FourCharCode kAudioProcessPropertyIsRunningInput = fourCC("piri");
constexpr FourCharCode kAudioProcessPropertyIsRunningOutput = fourCC("piro");
// The names of the process's running microphone streams, NUL-separated (a
// text property; this platform's own addition).
constexpr FourCharCode kAudioProcessPropertyInputStreamNames = fourCC("pirn");
constexpr FourCharCode kAudioDevicePropertyDeviceUID = fourCC("uid ");
constexpr FourCharCode kAudioObjectPropertyName = fourCC("lnam");
constexpr FourCharCode kAudioDevicePropertyStreams = fourCC("stm#");
constexpr FourCharCode kAudioDevicePropertyStreamFormat = fourCC("sfmt");
constexpr FourCharCode kAudioTapPropertyFormat = fourCC("tfmt");
constexpr FourCharCode kAudioTapPropertyDescription = fourCC("tdsc");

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

}  // namespace quorvel
