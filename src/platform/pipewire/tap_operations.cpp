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

// The engine takes the connection's lock itself and waits on the daemon:
// it is called without the lock.
OSStatus PipeWireHardware::createProcessTap(const CATapDescription& description, AudioObjectID& tap) {
    return audio_model::makeObject<Connection::Lock>(
        connection_, ids_, audio_model::ObjectIds::Kind::tap,
        [&](AudioObjectID id) {
            std::set<int32_t> pids;
            {
                Connection::Lock lock(connection_);
                pids = pidsOf(description.processes);
            }
            return engine_->createTap(id, description, pids);
        },
        tap);
}

OSStatus PipeWireHardware::destroyProcessTap(AudioObjectID tap) {
    return audio_model::dropObject<Connection::Lock>(connection_, ids_, audio_model::ObjectIds::Kind::tap, tap,
                                                     [&](AudioObjectID id) { return engine_->destroyTap(id); });
}

OSStatus PipeWireHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                 AudioObjectID& device) {
    return audio_model::makeObject<Connection::Lock>(
        connection_, ids_, audio_model::ObjectIds::Kind::aggregate,
        [&](AudioObjectID id) { return engine_->createAggregate(id, description); }, device);
}

OSStatus PipeWireHardware::destroyAggregateDevice(AudioObjectID device) {
    return audio_model::dropObject<Connection::Lock>(connection_, ids_, audio_model::ObjectIds::Kind::aggregate,
                                                     device,
                                                     [&](AudioObjectID id) { return engine_->destroyAggregate(id); });
}

}  // namespace quorvel::platform::pipewire
