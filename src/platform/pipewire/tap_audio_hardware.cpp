#include "platform/pipewire/tap_audio_hardware.h"

#include <cstring>

#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::pipewire {

TapAudioHardware::TapAudioHardware(std::shared_ptr<PipeWireHardware> store, PidOf pidOf)
    : store_(std::move(store)), pidOf_(std::move(pidOf)), engine_(store_->connection(), store_->graph()) {
    if (!pidOf_) {
        pidOf_ = [this](AudioObjectID process) -> std::optional<int32_t> {
            if (!store_) return std::nullopt;
            int32_t pid = 0;
            uint32_t size = sizeof pid;
            AudioObjectPropertyAddress where{kAudioProcessPropertyPID, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
            if (store_->getPropertyData(process, where, size, &pid) != noErr || size != sizeof pid || pid <= 0)
                return std::nullopt;
            return pid;
        };
    }
}

std::set<int32_t> TapAudioHardware::pidsOf(const std::vector<AudioObjectID>& processes) const {
    std::set<int32_t> pids;
    for (AudioObjectID process : processes)
        if (auto pid = pidOf_(process)) pids.insert(*pid);
    return pids;
}

OSStatus TapAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                               uint32_t& size) {
    if (engine_.isTap(object)) {
        if (address.mSelector != kAudioTapPropertyFormat) return kTapBadProperty;
        size = sizeof(AudioStreamBasicDescription);
        return noErr;
    }
    return store_ ? store_->getPropertyDataSize(object, address, size) : kTapUnknownObject;
}

OSStatus TapAudioHardware::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           uint32_t& size, void* data) {
    if (engine_.isTap(object)) {
        if (address.mSelector != kAudioTapPropertyFormat) return kTapBadProperty;
        auto format = engine_.tapFormat(object);
        if (!format) return kTapUnknownObject;
        size = std::min<uint32_t>(size, sizeof *format);
        std::memcpy(data, &*format, size);
        return noErr;
    }
    return store_ ? store_->getPropertyData(object, address, size, data) : kTapUnknownObject;
}

OSStatus TapAudioHardware::setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           uint32_t size, const void* data) {
    if (engine_.isTap(object)) {
        if (address.mSelector != kAudioTapPropertyDescription || size != sizeof(const CATapDescription*) || !data)
            return kTapBadProperty;
        const CATapDescription* description = nullptr;
        std::memcpy(&description, data, sizeof description);
        if (!description) return kTapBadDescription;
        return engine_.setTapProcesses(object, pidsOf(description->processes));
    }
    return store_ ? store_->setPropertyData(object, address, size, data) : kTapUnknownObject;
}

OSStatus TapAudioHardware::createProcessTap(const CATapDescription& description, AudioObjectID& tap) {
    return engine_.createTap(description, pidsOf(description.processes), tap);
}

OSStatus TapAudioHardware::destroyProcessTap(AudioObjectID tap) { return engine_.destroyTap(tap); }

OSStatus TapAudioHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                 AudioObjectID& device) {
    return engine_.createAggregate(description, device);
}

OSStatus TapAudioHardware::destroyAggregateDevice(AudioObjectID device) { return engine_.destroyAggregate(device); }

OSStatus TapAudioHardware::createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                          AudioDeviceIOProcID& proc) {
    if (engine_.isAggregate(device)) return engine_.createIOProc(device, queue, std::move(block), proc);
    return store_ ? store_->createIOProcID(device, queue, std::move(block), proc) : kTapUnknownObject;
}

OSStatus TapAudioHardware::deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) {
    if (engine_.isIOProc(proc)) return engine_.start(device, proc);
    return store_ ? store_->deviceStart(device, proc) : kTapUnknownObject;
}

OSStatus TapAudioHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) {
    if (engine_.isIOProc(proc)) return engine_.stop(device, proc);
    return store_ ? store_->deviceStop(device, proc) : kTapUnknownObject;
}

OSStatus TapAudioHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) {
    if (engine_.isIOProc(proc)) return engine_.destroyIOProc(device, proc);
    return store_ ? store_->destroyIOProcID(device, proc) : kTapUnknownObject;
}

}  // namespace quorvel::platform::pipewire
