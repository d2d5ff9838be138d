// Process taps and aggregate devices: ids from the owner's allocator, the
// work done by the TapEngine. The engine takes the loop lock itself and may
// wait on the daemon, so it is called without holding the lock.
#include <cstring>

#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"
#include "platform/pipewire/pipewire_hardware.h"

namespace quorvel::platform::pipewire {

std::set<int32_t> PipeWireHardware::pidsOf(const std::vector<AudioObjectID>& processes) const {
    std::set<int32_t> pids;
    for (AudioObjectID process : processes)
        if (auto key = ids_.keyOf(process); key && key->first == audio_model::ObjectIds::Kind::process)
            pids.insert(int32_t(key->second));
    return pids;
}

OSStatus PipeWireHardware::tapProperty(AudioObjectID tap, const AudioObjectPropertyAddress& address,
                                       Value& value) {
    return audio_model::answerTap(engine_->tapFormat(tap), address, value);
}

OSStatus PipeWireHardware::setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           uint32_t size, const void* data) {
    std::set<int32_t> pids;
    {
        Connection::Lock lock(connection_);
        auto kind = ids_.kindOf(object);
        if (kind != audio_model::ObjectIds::Kind::tap)
            return kind || object == kAudioObjectSystemObject ? kStatusUnsupported : kStatusUnknownObject;
        if (address.mSelector != kAudioTapPropertyDescription || size != sizeof(const CATapDescription*) || !data)
            return kTapBadProperty;
        const CATapDescription* description = nullptr;
        std::memcpy(&description, data, sizeof description);
        if (!description) return kTapBadDescription;
        pids = pidsOf(description->processes);
    }
    return engine_->setTapProcesses(object, pids);
}

OSStatus PipeWireHardware::createProcessTap(const CATapDescription& description, AudioObjectID& tap) {
    AudioObjectID id = 0;
    std::set<int32_t> pids;
    {
        Connection::Lock lock(connection_);
        pids = pidsOf(description.processes);
        id = ids_.allocate(audio_model::ObjectIds::Kind::tap);
    }
    OSStatus status = engine_->createTap(id, description, pids);
    if (status == noErr) {
        tap = id;
        return noErr;
    }
    Connection::Lock lock(connection_);
    ids_.release(id);
    return status;
}

OSStatus PipeWireHardware::destroyProcessTap(AudioObjectID tap) {
    {
        Connection::Lock lock(connection_);
        if (ids_.kindOf(tap) != audio_model::ObjectIds::Kind::tap) return kTapUnknownObject;
    }
    OSStatus status = engine_->destroyTap(tap);
    Connection::Lock lock(connection_);
    ids_.release(tap);
    return status;
}

OSStatus PipeWireHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                 AudioObjectID& device) {
    AudioObjectID id = 0;
    {
        Connection::Lock lock(connection_);
        id = ids_.allocate(audio_model::ObjectIds::Kind::aggregate);
    }
    OSStatus status = engine_->createAggregate(id, description);
    if (status == noErr) {
        device = id;
        return noErr;
    }
    Connection::Lock lock(connection_);
    ids_.release(id);
    return status;
}

OSStatus PipeWireHardware::destroyAggregateDevice(AudioObjectID device) {
    {
        Connection::Lock lock(connection_);
        if (ids_.kindOf(device) != audio_model::ObjectIds::Kind::aggregate) return kTapUnknownObject;
    }
    OSStatus status = engine_->destroyAggregate(device);
    Connection::Lock lock(connection_);
    ids_.release(device);
    return status;
}

}  // namespace quorvel::platform::pipewire
