#include "platform/pipewire/capture_stream.h"

#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <chrono>

#include "platform/pipewire/device_model.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::pipewire {
namespace {

constexpr auto kConnectTimeout = std::chrono::milliseconds(3000);

const pw_stream_events& streamEvents(void (*process)(void*),
                                     void (*stateChanged)(void*, pw_stream_state, pw_stream_state, const char*)) {
    static const pw_stream_events events = [&] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = process;
        e.state_changed = stateChanged;
        return e;
    }();
    return events;
}

}  // namespace

CaptureStream::CaptureStream(Connection& connection, std::string target, RawAudioFormat format, SerialQueue& queue,
                             AudioDeviceIOBlock block)
    : connection_(connection), target_(std::move(target)), format_(std::move(format)), queue_(queue),
      block_(std::move(block)), frameBytes_(format_.channels * uint32_t(sizeof(float))) {}

CaptureStream::~CaptureStream() { stop(); }

OSStatus CaptureStream::start() {
    if (stream_) return noErr;
    if (!connection_.connected()) return kStatusNoAudioServer;
    size_t bytesPerSecond = size_t(format_.rate) * frameBytes_;
    ring_ = std::make_shared<audio_model::CycleRing>(bytesPerSecond * kRingSeconds + bytesPerSecond / 2,
                                        audio_model::deliveryWakeBytes(format_.rate, frameBytes_));
    delivery_ = std::make_shared<audio_model::CycleDelivery>(ring_, format_.channels, queue_, block_);

    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
        PW_KEY_NODE_NAME, (std::string(kOwnNodePrefix) + "capture").c_str(), PW_KEY_TARGET_OBJECT, target_.c_str(),
        PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    stream_ = pw_stream_new(connection_.core(), "quorvel-capture", props);
    if (!stream_) {
        delivery_.reset();
        ring_.reset();
        return kStatusRefused;
    }
    state_ = PW_STREAM_STATE_UNCONNECTED;
    pw_stream_add_listener(stream_, &listener_, &streamEvents(onProcess, onStateChanged), this);

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = format_.rate;
    info.channels = format_.channels;
    if (format_.positions.size() == format_.channels && format_.channels <= SPA_AUDIO_MAX_CHANNELS)
        std::copy(format_.positions.begin(), format_.positions.end(), info.position);
    else
        info.flags |= SPA_AUDIO_FLAG_UNPOSITIONED;
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) < 0) {
        stop();
        return kStatusRefused;
    }
    // Wait until the daemon took the node (or refused it).
    timespec deadline = connection_.deadlineIn(kConnectTimeout);
    while (state_ == PW_STREAM_STATE_UNCONNECTED || state_ == PW_STREAM_STATE_CONNECTING) {
        if (!connection_.connected()) {
            stop();
            return kStatusNoAudioServer;
        }
        if (!connection_.waitUntil(deadline)) {
            stop();
            return kStatusTimedOut;
        }
    }
    if (state_ == PW_STREAM_STATE_ERROR) {
        stop();
        return kStatusRefused;
    }
    delivery_->start();
    return noErr;
}

void CaptureStream::stop() {
    if (delivery_) delivery_->stop();
    if (stream_) {
        // Disconnected first: removing the listener while the stream is
        // still connected races with the real-time process callback on
        // PipeWire before 0.3.72.
        pw_stream_disconnect(stream_);
        spa_hook_remove(&listener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    delivery_.reset();
    ring_.reset();
}

void CaptureStream::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* self = static_cast<CaptureStream*>(data);
    self->state_ = state;
    self->connection_.signal();
}

// Real-time thread: copy the cycle into the ring and nothing else.
void CaptureStream::onProcess(void* data) {
    auto* self = static_cast<CaptureStream*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
    if (!buffer) return;
    const spa_data& block = buffer->buffer->datas[0];
    if (block.data && block.chunk && self->ring_) {
        uint32_t offset = std::min(block.chunk->offset, block.maxsize);
        uint32_t size = std::min(block.chunk->size, block.maxsize - offset);
        size -= size % self->frameBytes_;
        if (size > 0) self->ring_->push(static_cast<const uint8_t*>(block.data) + offset, size);
    }
    pw_stream_queue_buffer(self->stream_, buffer);
}

}  // namespace quorvel::platform::pipewire
