// The IO procedures of a backend's aggregate devices: each one delivers its
// device's cycle ring on the owner's queue. One procedure at a time delivers
// from a device (they would take turns at the same ring).
#pragma once

#include <map>
#include <memory>

#include "platform/audio_hardware.h"
#include "platform/linux/audio_model/cycle_delivery.h"

namespace quorvel::platform::audio_model {

class IOProcedures {
public:
    IOProcedures() = default;
    IOProcedures(const IOProcedures&) = delete;
    IOProcedures& operator=(const IOProcedures&) = delete;
    ~IOProcedures() { stopAll(); }

    void add(AudioDeviceIOProcID proc, AudioObjectID device, std::shared_ptr<CycleDelivery> delivery);
    // kTapUnknownObject when `proc` is not one of `device`'s.
    OSStatus start(AudioObjectID device, AudioDeviceIOProcID proc);
    OSStatus stop(AudioObjectID device, AudioDeviceIOProcID proc);
    OSStatus remove(AudioObjectID device, AudioDeviceIOProcID proc);
    // A device that goes takes its procedures with it.
    void removeDevice(AudioObjectID device);
    void stopAll();
    bool delivering(AudioObjectID device) const;

private:
    struct Procedure {
        AudioObjectID device;
        std::shared_ptr<CycleDelivery> delivery;
    };
    Procedure* find(AudioObjectID device, AudioDeviceIOProcID proc);

    std::map<AudioDeviceIOProcID, Procedure> procs_;
};

}  // namespace quorvel::platform::audio_model
