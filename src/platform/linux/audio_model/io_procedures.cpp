#include "platform/linux/audio_model/io_procedures.h"

#include "platform/audio_statuses.h"

namespace quorvel::platform::audio_model {

void IOProcedures::add(AudioDeviceIOProcID proc, AudioObjectID device, std::shared_ptr<CycleDelivery> delivery) {
    if (auto old = procs_.find(proc); old != procs_.end()) old->second.delivery->stop();
    procs_[proc] = Procedure{device, std::move(delivery)};
}

IOProcedures::Procedure* IOProcedures::find(AudioObjectID device, AudioDeviceIOProcID proc) {
    auto found = procs_.find(proc);
    return found == procs_.end() || found->second.device != device ? nullptr : &found->second;
}

OSStatus IOProcedures::start(AudioObjectID device, AudioDeviceIOProcID proc) {
    Procedure* procedure = find(device, proc);
    if (!procedure) return kTapUnknownObject;
    for (const auto& [id, other] : procs_)
        if (id != proc && other.device == device && other.delivery->running()) return kTapAlreadyDelivering;
    procedure->delivery->start();
    return noErr;
}

OSStatus IOProcedures::stop(AudioObjectID device, AudioDeviceIOProcID proc) {
    Procedure* procedure = find(device, proc);
    if (!procedure) return kTapUnknownObject;
    procedure->delivery->stop();
    return noErr;
}

OSStatus IOProcedures::remove(AudioObjectID device, AudioDeviceIOProcID proc) {
    Procedure* procedure = find(device, proc);
    if (!procedure) return kTapUnknownObject;
    procedure->delivery->stop();
    procs_.erase(proc);
    return noErr;
}

void IOProcedures::removeDevice(AudioObjectID device) {
    for (auto proc = procs_.begin(); proc != procs_.end();) {
        if (proc->second.device == device) {
            proc->second.delivery->stop();
            proc = procs_.erase(proc);
        } else {
            ++proc;
        }
    }
}

void IOProcedures::stopAll() {
    for (auto& [id, proc] : procs_) proc.delivery->stop();
}

bool IOProcedures::delivering(AudioObjectID device) const {
    for (const auto& [id, proc] : procs_)
        if (proc.device == device && proc.delivery->running()) return true;
    return false;
}

}  // namespace quorvel::platform::audio_model
