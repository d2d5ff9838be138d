// IO procedures, numbered by one counter: on a device, one capture stream
// per registration; on an aggregate device, the tap engine's delivery. The
// engine takes the loop lock itself, so it is called without it.
#include "platform/pipewire/device_model.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::pipewire {

bool PipeWireHardware::isAggregate(AudioObjectID device) {
    Connection::Lock lock(connection_);
    return ids_.kindOf(device) == audio_model::ObjectIds::Kind::aggregate;
}

OSStatus PipeWireHardware::createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                          AudioDeviceIOProcID& proc) {
    if (isAggregate(device)) {
        AudioDeviceIOProcID id = 0;
        {
            Connection::Lock lock(connection_);
            id = nextProc_++;
        }
        OSStatus status = engine_->createIOProc(device, id, queue, std::move(block));
        if (status == noErr) proc = id;
        return status;
    }
    Connection::Lock lock(connection_);
    if (!caughtUp_)
        if (OSStatus status = catchUp(); status != noErr) return status;
    if (!graph_ || !connection_.connected()) return kStatusNoAudioServer;
    const NodeEntry* node = deviceNode(device);
    if (!node) return kStatusUnknownObject;
    auto format = inputFormat(*graph_, *node);
    if (!format) return kStatusNoInput;
    proc = nextProc_++;
    registrations_[proc] = Registration{
        device, std::make_unique<CaptureStream>(connection_, node->prop(PW_KEY_NODE_NAME), *format, queue,
                                                std::move(block))};
    return noErr;
}

OSStatus PipeWireHardware::deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) {
    if (isAggregate(device)) return engine_->start(device, proc);
    Connection::Lock lock(connection_);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    // Its stream went with a lost connection: the device is gone with it.
    if (!where->second.stream) return kStatusNoAudioServer;
    return where->second.stream->start();
}

OSStatus PipeWireHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) {
    if (isAggregate(device)) return engine_->stop(device, proc);
    Connection::Lock lock(connection_);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    if (where->second.stream) where->second.stream->stop();
    return noErr;
}

OSStatus PipeWireHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) {
    if (isAggregate(device)) return engine_->destroyIOProc(device, proc);
    Connection::Lock lock(connection_);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    registrations_.erase(where);
    return noErr;
}

}  // namespace quorvel::platform::pipewire
