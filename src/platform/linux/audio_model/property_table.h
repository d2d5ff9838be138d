// The property table of the audio-object store, the same on every audio
// server: a backend states what it sees as plain facts (devices, defaults,
// processes) and these functions answer the property reads from them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_hardware.h"
#include "platform/linux/audio_model/object_ids.h"
#include "platform/linux/audio_model/process_activity.h"

namespace quorvel::platform::audio_model {

// A property value: fixed bytes, or a text handed out as a TextRef.
struct PropertyValue {
    std::vector<uint8_t> bytes;
    std::optional<std::string> text;
    uint32_t size() const { return text ? uint32_t(sizeof(TextRef)) : uint32_t(bytes.size()); }
};

// A device as the server shows it. `key` lasts as long as the device does on
// one connection (a node's serial, a sink's or source's index).
struct DeviceFacts {
    uint64_t key = 0;
    std::string uid;                  // the name a capture asks for again: node.name, sink or source name
    std::optional<std::string> name;  // what a person reads
    bool input = false;               // has an input stream (a source, no monitor)
    bool output = false;              // has an output stream (a sink)
    uint32_t rate = 0, channels = 0;  // the input format, 0 when unknown
};

// The system object: devices in the order they appeared, the defaults
// (0 when none) and every process with an audio stream.
struct SystemFacts {
    std::vector<AudioObjectID> devices;
    AudioObjectID defaultInput = kAudioObjectUnknown;
    AudioObjectID defaultOutput = kAudioObjectUnknown;
    std::vector<AudioObjectID> processes;
};

// F32 interleaved, as every capture stream of ours delivers.
AudioStreamBasicDescription floatFormat(uint32_t rate, uint32_t channels);

OSStatus answerSystem(const SystemFacts& system, const AudioObjectPropertyAddress& address, PropertyValue& value);
// Stream ids are keyed by the device's key in `ids`.
OSStatus answerDevice(const DeviceFacts& device, ObjectIds& ids, const AudioObjectPropertyAddress& address,
                      PropertyValue& value);
OSStatus answerProcess(int32_t pid, const ProcessActivity& activity, const AudioObjectPropertyAddress& address,
                       PropertyValue& value);

// A tap has one property, its format; no format means no such tap.
OSStatus answerTap(const std::optional<AudioStreamBasicDescription>& format, const AudioObjectPropertyAddress& address,
                   PropertyValue& value);

// Hands a value to the caller: at most `size` bytes into `data`, a text as
// a new heap TextRef (all 8 bytes or nothing); `size` becomes the bytes written.
OSStatus copyOut(PropertyValue&& value, uint32_t& size, void* data);

// A backend's property reads: `answer(value)` works the value out under
// the backend's `Lock` on `guarded`; the copy to the caller is made after.
template <class Lock, class Guarded, class Answer>
OSStatus readPropertySize(Guarded& guarded, Answer&& answer, uint32_t& size) {
    Lock lock(guarded);
    PropertyValue value;
    OSStatus status = answer(value);
    if (status == noErr) size = value.size();
    return status;
}

template <class Lock, class Guarded, class Answer>
OSStatus readProperty(Guarded& guarded, Answer&& answer, uint32_t& size, void* data) {
    PropertyValue value;
    {
        Lock lock(guarded);
        if (OSStatus status = answer(value); status != noErr) return status;
    }
    return copyOut(std::move(value), size, data);
}

}  // namespace quorvel::platform::audio_model
