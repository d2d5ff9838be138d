// IO procedures: one capture stream per registration.
#include "platform/pipewire/device_model.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::pipewire {

OSStatus PipeWireHardware::createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                          AudioDeviceIOProcID& proc) {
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
    Connection::Lock lock(connection_);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    return where->second.stream->start();
}

OSStatus PipeWireHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) {
    Connection::Lock lock(connection_);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    where->second.stream->stop();
    return noErr;
}

OSStatus PipeWireHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) {
    Connection::Lock lock(connection_);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    registrations_.erase(where);
    return noErr;
}

}  // namespace quorvel::platform::pipewire
