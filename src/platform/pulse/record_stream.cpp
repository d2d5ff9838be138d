#include "platform/pulse/record_stream.h"

#include <cstring>
#include <vector>

namespace quorvel::platform::pulse {
namespace {

// The server hands over a fragment about every 20 ms. Larger fragments
// (100 ms) save a sixth of the CPU but arrive in bursts that the timeline's
// gap filling takes for silence first: the stream runs ahead of wall time.
constexpr uint32_t kFragmentMs = 20;

}  // namespace

RecordStream::RecordStream(Context& context, const std::string& source, uint32_t rate, const pa_channel_map& map,
                           uint32_t sinkInput, Frames frames)
    : context_(context), channels_(map.channels), frames_(std::move(frames)) {
    pa_sample_spec format{PA_SAMPLE_FLOAT32LE, rate, uint8_t(map.channels)};
    if (!context.connected() || !pa_sample_spec_valid(&format) || !pa_channel_map_valid(&map)) return;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    stream_ = pa_stream_new_with_proplist(context.context(), "quorvel-capture", &format, &map, properties);
    pa_proplist_free(properties);
    if (!stream_) return;
    if (sinkInput != PA_INVALID_INDEX && pa_stream_set_monitor_stream(stream_, sinkInput) < 0) {
        pa_stream_unref(stream_);
        stream_ = nullptr;
        return;
    }
    pa_stream_set_read_callback(stream_, &RecordStream::onRead, this);
    pa_stream_set_state_callback(stream_, &RecordStream::onState, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &format));
    auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, source.c_str(), &attributes, flags) < 0) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
}

// Whoever waits for the stream to be taken (or refused) looks again.
void RecordStream::onState(pa_stream*, void* data) { static_cast<RecordStream*>(data)->context_.signal(); }

RecordStream::~RecordStream() {
    if (!stream_) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    // Sent, not waited for.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

bool RecordStream::alive() const { return stream_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }

bool RecordStream::ready() const { return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY; }

void RecordStream::onRead(pa_stream* stream, size_t, void* data) {
    auto* self = static_cast<RecordStream*>(data);
    const size_t frameBytes = self->channels_ * sizeof(float);
    const void* fragment = nullptr;
    size_t size = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &fragment, &size) < 0 || size == 0) return;
        size_t frames = size / frameBytes;
        if (frames > 0) {
            if (fragment) {
                self->frames_(static_cast<const float*>(fragment), frames);
            } else {
                self->holes_.assign(frames * self->channels_, 0.0f);
                self->frames_(self->holes_.data(), frames);
            }
        }
        pa_stream_drop(stream);
    }
}

}  // namespace quorvel::platform::pulse
