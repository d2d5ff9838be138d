// The property vocabulary of the audio-object store, shared by both sides of
// the audio-hardware seam: every selector the system reads or writes, the
// scopes, the element, and a readable form of a four-char code.
#pragma once

#include <string>

#include "platform/audio_hardware.h"

namespace quorvel::platform {

// Scopes and the one element every address uses.
constexpr FourCharCode kAudioObjectPropertyScopeGlobal = fourCC("glob");
constexpr FourCharCode kAudioObjectPropertyScopeInput = fourCC("inpt");
constexpr FourCharCode kAudioObjectPropertyScopeOutput = fourCC("outp");
constexpr uint32_t kAudioObjectPropertyElementMain = 0;

// Of the system object.
constexpr FourCharCode kAudioHardwarePropertyDevices = fourCC("dev#");
constexpr FourCharCode kAudioHardwarePropertyDefaultInputDevice = fourCC("dIn ");
constexpr FourCharCode kAudioHardwarePropertyDefaultOutputDevice = fourCC("dOut");
constexpr FourCharCode kAudioHardwarePropertyProcessObjectList = fourCC("prs#");
// Of an audio process object.
constexpr FourCharCode kAudioProcessPropertyPID = fourCC("ppid");
constexpr FourCharCode kAudioProcessPropertyIsRunningInput = fourCC("piri");
constexpr FourCharCode kAudioProcessPropertyIsRunningOutput = fourCC("piro");
// The names of the process's running microphone streams, NUL-separated (a
// text property; this platform's own addition).
constexpr FourCharCode kAudioProcessPropertyInputStreamNames = fourCC("pirn");
// Of a device.
constexpr FourCharCode kAudioDevicePropertyDeviceUID = fourCC("uid ");
constexpr FourCharCode kAudioObjectPropertyName = fourCC("lnam");
constexpr FourCharCode kAudioDevicePropertyStreams = fourCC("stm#");
constexpr FourCharCode kAudioDevicePropertyStreamFormat = fourCC("sfmt");
// Of a process tap; the description is the one property ever written.
constexpr FourCharCode kAudioTapPropertyFormat = fourCC("tfmt");
constexpr FourCharCode kAudioTapPropertyDescription = fourCC("tdsc");

// 'dev#' for kAudioHardwarePropertyDevices: the four characters in quotes,
// or the number when a byte is not printable ASCII.
inline std::string fourCCText(FourCharCode code) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((code >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) return std::to_string(code);
        text += c;
    }
    return text + "'";
}

}  // namespace quorvel::platform
