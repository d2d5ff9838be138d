// An in-memory audio-object store for unit tests. Properties are byte blocks
// keyed by object, selector and scope; each can be told to fail, to announce a
// size other than its content, or to deliver fewer bytes than asked. Sizes and
// statuses are those of the PipeWire backend (platform/audio_statuses.h).
#pragma once

#include <condition_variable>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/audio_hardware.h"
#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"
#include "platform/serial_queue.h"

namespace quorvel::testing {

using namespace quorvel::platform;

class FakeAudioHardware : public AudioHardware {
public:
    struct Property {
        std::vector<uint8_t> bytes;
        OSStatus status = noErr;                  // returned by reads
        std::optional<uint32_t> announcedSize;    // size query answer, when not the content's
        std::optional<uint32_t> deliveredBytes;   // bytes a read writes, when fewer than asked
        std::optional<std::string> text;          // a text property's value
        bool nullText = false;                    // a text read that succeeds with a null reference
    };

    // Setting properties.
    void setBytes(AudioObjectID object, FourCharCode selector, FourCharCode scope, std::vector<uint8_t> bytes);
    template <typename T>
    void setScalar(AudioObjectID object, FourCharCode selector, T value,
                   FourCharCode scope = kAudioObjectPropertyScopeGlobal) {
        std::vector<uint8_t> bytes(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
        setBytes(object, selector, scope, std::move(bytes));
    }
    void setList(AudioObjectID object, FourCharCode selector, FourCharCode scope,
                 const std::vector<AudioObjectID>& ids);
    void setText(AudioObjectID object, FourCharCode selector, std::string text);
    Property& property(AudioObjectID object, FourCharCode selector,
                       FourCharCode scope = kAudioObjectPropertyScopeGlobal);

    // A device with a UID, an optional name and stream counts, listed under the system's 'dev#'.
    void addDevice(AudioObjectID id, const std::string& uid, std::optional<std::string> name, int inputStreams,
                   int outputStreams);

    // A server that keeps readers waiting (the real one catches up for up to
    // 3 s after a restart): while closed, every read waits until opened.
    class Gate {
    public:
        void close();
        void open();
        void await();  // returns once open
        size_t waiting();  // readers waiting now

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool closed_ = false;
        size_t waiting_ = 0;
    };
    std::shared_ptr<Gate> slowServer;
    // What awaitServer answers: a server that is there, none, or a frozen one.
    OSStatus serverStatus = noErr;

    // What the system asked of the store.
    struct Call {
        std::string what;
        AudioObjectID object;
    };
    std::vector<Call> calls;
    // Written under the store's lock, also by taps' timers on their own
    // thread: read it through descriptionWritesSoFar() while a timer runs.
    std::vector<std::pair<AudioObjectID, CATapDescription>> descriptionWrites;
    std::vector<std::pair<AudioObjectID, CATapDescription>> descriptionWritesSoFar();

    // Taps and aggregate devices.
    OSStatus createTapStatus = noErr;
    OSStatus createAggregateStatus = noErr;
    AudioObjectID nextObjectId = 1000;
    std::map<AudioObjectID, CATapDescription> taps;
    std::map<AudioObjectID, AggregateDeviceDescription> aggregates;

    // IO procedures.
    OSStatus createIOProcStatus = noErr;
    bool createIOProcReturnsNothing = false;
    OSStatus startStatus = noErr;
    struct Registration {
        AudioObjectID device;
        SerialQueue* queue;
        AudioDeviceIOBlock block;
        bool running = false;
        bool destroyed = false;
    };
    std::map<AudioDeviceIOProcID, Registration> registrations;
    // Delivers one cycle to every running registration of `device`, on its queue, and waits for it.
    void deliverCycle(AudioObjectID device, const AudioBufferList& input);

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 uint32_t& size) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& size,
                             void* data) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t size,
                             const void* data) override;
    OSStatus createProcessTap(const CATapDescription& description, AudioObjectID& tap) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    OSStatus createAggregateDevice(const AggregateDeviceDescription& description, AudioObjectID& device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    OSStatus createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                            AudioDeviceIOProcID& proc) override;
    OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) override;
    OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) override;
    OSStatus awaitServer(std::chrono::milliseconds) override { return serverStatus; }

private:
    // The real store's answers for what it lacks: an unknown property of a
    // known object, an unknown object, an unknown IO procedure.
    OSStatus missing(AudioObjectID object) const;
    OSStatus unknownIOProc(AudioObjectID device) const;

    using Key = std::tuple<AudioObjectID, FourCharCode, FourCharCode>;
    std::map<Key, Property> properties_;
    std::mutex mutex_;  // taps' timers read from another thread
    AudioDeviceIOProcID nextProc_ = 1;
};

}  // namespace quorvel::testing
