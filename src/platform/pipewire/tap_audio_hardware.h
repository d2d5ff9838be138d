// Adds process taps and aggregate devices (see tap_engine.h) to the PipeWire
// property store, on the store's own connection and registry cache: the tap
// and aggregate-device operations, the taps' 'tfmt' and 'tdsc', and IO
// procedures on aggregate devices go to the engine; everything else goes to
// the store.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/audio_hardware.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/pipewire/tap_engine.h"

namespace quorvel::platform::pipewire {

class TapAudioHardware : public AudioHardware {
public:
    // The pid of a process object; by default the store's 'ppid'.
    using PidOf = std::function<std::optional<int32_t>(AudioObjectID)>;
    explicit TapAudioHardware(std::shared_ptr<PipeWireHardware> store, PidOf pidOf = nullptr);

    TapEngine& engine() { return engine_; }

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

private:
    std::set<int32_t> pidsOf(const std::vector<AudioObjectID>& processes) const;

    std::shared_ptr<PipeWireHardware> store_;  // outlives the engine, which uses its connection
    PidOf pidOf_;
    TapEngine engine_;
};

}  // namespace quorvel::platform::pipewire
