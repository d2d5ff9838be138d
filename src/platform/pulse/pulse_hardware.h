// The audio-hardware seam on PulseAudio (libpulse, and pipewire-pulse):
// the same audio-object model as on PipeWire (platform/linux/audio_model),
// supplied from a PulseAudio server.
//
// - Context (context.h): the connection on its own pa_threaded_mainloop,
//   made again when it breaks; this owner drops what was made on the old
//   one (connectionLost) and builds on the new one (connectionMade).
// - ServerCache (server_cache.h): sinks, sources, sink inputs, source
//   outputs, clients and defaults, kept current by subscription events.
// - Devices are sinks, and sources that monitor no sink; a device's UID is
//   its sink or source name, its name the description. Devices and streams
//   are keyed by the cache's first-sight key, process objects by pid, taps
//   and aggregate devices by their own id (audio_model/object_ids.h).
// - Process objects: the owners of sink inputs (they play while one is not
//   corked) and of source outputs (they record while one on a non-monitor
//   source is not corked); this process's own streams are left out.
// - IO procedures on a device: a RecordStream at the source's rate and
//   channels as float32; on an aggregate device, the taps (pulse_taps.h).
//   Both feed a CycleRing drained by a CycleDelivery on the caller's queue.
// Stop and destroy never wait on the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "platform/audio_hardware.h"
#include "platform/linux/audio_model/cycle_delivery.h"
#include "platform/linux/audio_model/cycle_ring.h"
#include "platform/linux/audio_model/object_ids.h"
#include "platform/linux/audio_model/property_table.h"
#include "platform/pulse/context.h"
#include "platform/pulse/pulse_taps.h"
#include "platform/pulse/record_stream.h"
#include "platform/pulse/server_cache.h"

namespace quorvel::platform::pulse {

class PulseHardware : public AudioHardware {
public:
    PulseHardware();
    ~PulseHardware() override;

    // For tests and the start-up choice: whether a server answered by now.
    bool connected();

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
    // One round trip to the server, bounded by `timeout`.
    OSStatus awaitServer(std::chrono::milliseconds timeout) override;

private:
    using Kind = audio_model::ObjectIds::Kind;
    using Value = audio_model::PropertyValue;

    void connectionLost();
    void connectionMade();
    // Under the lock.
    OSStatus catchUp();
    // Under the lock: the first catch-up on a connection, which brings the initial lists.
    OSStatus catchUpOnce();
    OSStatus answer(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus systemProperty(const AudioObjectPropertyAddress& address, Value& value);
    const DeviceEntry* device(AudioObjectID object) const;
    std::map<int32_t, audio_model::ProcessActivity> activity() const;
    std::set<int32_t> pidsOf(const std::vector<AudioObjectID>& processes) const;

    // An IO procedure on a device. Its stream goes with a lost connection;
    // the id stays until destroyed.
    struct Registration {
        AudioObjectID device = 0;
        std::string source;
        uint32_t rate = 0;
        pa_channel_map map{};
        SerialQueue* queue = nullptr;
        AudioDeviceIOBlock block;
        std::shared_ptr<audio_model::CycleRing> ring;
        std::shared_ptr<audio_model::CycleDelivery> delivery;
        std::unique_ptr<RecordStream> stream;
        bool lost = false;  // made on a connection that is gone
    };

    // Declared first, destroyed last: everything below lives on it.
    Context context_;
    std::unique_ptr<ServerCache> cache_;
    audio_model::ObjectIds ids_;
    bool caughtUp_ = false;
    std::map<AudioDeviceIOProcID, Registration> registrations_;
    AudioDeviceIOProcID nextProc_ = 1;
    std::unique_ptr<PulseTaps> taps_;
};

}  // namespace quorvel::platform::pulse
