// One IO procedure on a device: a PipeWire capture stream on the device's
// node, whose real-time callback only copies each cycle into a CycleRing,
// and a drain task on the registration's SerialQueue that hands the cycles,
// in order, to the block. A block that stalls (stdout not read) stalls only
// the drain; the ring then fills and whole cycles are dropped. The drain
// keeps the queue busy until stop, so the queue serves this one registration.
#pragma once

#include <pipewire/pipewire.h>

#include <memory>
#include <string>

#include "platform/audio_hardware.h"
#include "platform/pipewire/audio_format.h"
#include "platform/pipewire/connection.h"
#include "platform/linux/audio_model/cycle_delivery.h"
#include "platform/linux/audio_model/cycle_ring.h"
#include "platform/serial_queue.h"

namespace quorvel::platform::pipewire {

// Seconds of audio the ring holds before cycles are dropped.
constexpr size_t kRingSeconds = 5;

class CaptureStream {
public:
    CaptureStream(Connection& connection, std::string target, RawAudioFormat format, SerialQueue& queue,
                  AudioDeviceIOBlock block);
    // All three under the loop lock.
    ~CaptureStream();
    OSStatus start();
    void stop();

    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

private:
    static void onProcess(void* data);
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);

    Connection& connection_;
    std::string target_;
    RawAudioFormat format_;
    SerialQueue& queue_;
    AudioDeviceIOBlock block_;
    std::shared_ptr<audio_model::CycleRing> ring_;
    std::shared_ptr<audio_model::CycleDelivery> delivery_;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED;
    uint32_t frameBytes_ = 0;
};

}  // namespace quorvel::platform::pipewire
