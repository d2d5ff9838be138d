// The audio-hardware seam: an audio-object property store with process taps,
// aggregate devices and IO procedures. The system's own code reaches the audio
// server only through this interface; the PipeWire backend implements it, tests
// install fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::platform {

class SerialQueue;

using AudioObjectID = uint32_t;
using OSStatus = int32_t;
using FourCharCode = uint32_t;

constexpr AudioObjectID kAudioObjectUnknown = 0;
constexpr AudioObjectID kAudioObjectSystemObject = 1;
constexpr OSStatus noErr = 0;

constexpr FourCharCode fourCC(const char (&code)[5]) {
    return (FourCharCode(uint8_t(code[0])) << 24) | (FourCharCode(uint8_t(code[1])) << 16) |
           (FourCharCode(uint8_t(code[2])) << 8) | FourCharCode(uint8_t(code[3]));
}

struct AudioObjectPropertyAddress {
    FourCharCode mSelector;
    FourCharCode mScope;
    uint32_t mElement;
};

// The 40-byte description of a linear PCM stream.
struct AudioStreamBasicDescription {
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

constexpr uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

// A text property's value is one 8-byte reference to a heap text; whoever
// reads it owns it and must delete it (see audio/properties).
using TextRef = const std::string*;
static_assert(sizeof(TextRef) == 8);

// One buffer of an IO cycle; the memory belongs to the device for the cycle.
struct AudioBuffer {
    uint32_t mNumberChannels = 0;
    uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};
using AudioBufferList = std::vector<AudioBuffer>;

using AudioDeviceIOProcID = uint64_t;
// Runs once per IO cycle on the queue given at registration, with the cycle's
// input buffer list, valid until the block returns.
using AudioDeviceIOBlock = std::function<void(const AudioBufferList& input)>;

// What a process tap mixes down.
struct CATapDescription {
    enum class Kind { stereoMixdownOfProcesses, stereoGlobalTapButExcludeProcesses };
    Kind kind = Kind::stereoMixdownOfProcesses;
    std::vector<AudioObjectID> processes;
    std::string UUID;  // upper-case 8-4-4-4-12 text form
    int muteBehavior = 0;  // 0: the tapped processes stay audible
    bool isPrivate = true;
    std::string name;
};

// The aggregate device description, kept as data: a dictionary whose values
// are texts, booleans or lists of small dictionaries.
using AggregateLeaf = std::variant<std::string, bool>;
using AggregateSubDictionary = std::map<std::string, AggregateLeaf>;
using AggregateValue = std::variant<std::string, bool, std::vector<AggregateSubDictionary>>;
using AggregateDeviceDescription = std::map<std::string, AggregateValue>;

class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    virtual OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                         uint32_t& size) = 0;
    // Copies at most `size` bytes into `data` and sets `size` to the bytes written.
    virtual OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                     uint32_t& size, void* data) = 0;
    virtual OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                     uint32_t size, const void* data) = 0;

    virtual OSStatus createProcessTap(const CATapDescription& description, AudioObjectID& tap) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;
    virtual OSStatus createAggregateDevice(const AggregateDeviceDescription& description,
                                           AudioObjectID& device) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;

    // `queue` must outlive the registration; cycles are delivered on it in order.
    virtual OSStatus createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                    AudioDeviceIOProcID& proc) = 0;
    virtual OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) = 0;
    virtual OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) = 0;
    virtual OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) = 0;

    // Whether an audio server answers now, waiting at most `timeout`: noErr,
    // or the status a read of the system object would give (-6001 while no
    // server is connected, -6008 when it did not answer in time). This
    // default asks the device list, under the backend's own time limit.
    virtual OSStatus awaitServer(std::chrono::milliseconds timeout) {
        (void)timeout;
        uint32_t size = 0;
        return getPropertyDataSize(kAudioObjectSystemObject, {fourCC("dev#"), fourCC("glob"), 0}, size);
    }
};

}  // namespace quorvel::platform
