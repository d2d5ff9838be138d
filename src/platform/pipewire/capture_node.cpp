#include "platform/pipewire/capture_node.h"

#include <algorithm>

namespace quorvel::platform::pipewire {
namespace {

// PipeWire's largest quantum.
constexpr uint32_t kMaxFrames = 8192;

void* addInputPort(pw_filter* filter, const char* channel) {
    std::string name = std::string("input_") + channel;
    pw_properties* props = pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                             name.c_str(), PW_KEY_AUDIO_CHANNEL, channel, nullptr);
    return pw_filter_add_port(filter, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0, props, nullptr, 0);
}

}  // namespace

CaptureNode::CaptureNode(pw_core* core, const std::string& name, uint32_t rate, std::shared_ptr<audio_model::CycleRing> ring)
    : ring_(std::move(ring)), interleaved_(2 * kMaxFrames) {
    static const pw_filter_events events = [] {
        pw_filter_events e{};
        e.version = PW_VERSION_FILTER_EVENTS;
        e.process = &CaptureNode::onProcess;
        return e;
    }();
    std::string rateText = "1/" + std::to_string(rate);
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_CLASS, "Stream/Input/Audio",
        PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_DESCRIPTION, "quorvel-tap", PW_KEY_NODE_AUTOCONNECT, "false",
        PW_KEY_NODE_ALWAYS_PROCESS, "true", PW_KEY_NODE_WANT_DRIVER, "true", PW_KEY_NODE_RATE, rateText.c_str(),
        PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    filter_ = pw_filter_new(core, name.c_str(), props);
    if (!filter_) return;
    pw_filter_add_listener(filter_, &listener_, &events, this);
    left_ = addInputPort(filter_, "FL");
    right_ = addInputPort(filter_, "FR");
    if (!left_ || !right_ || pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
        left_ = right_ = nullptr;
    }
}

CaptureNode::~CaptureNode() {
    if (!filter_) return;
    // Disconnected first: the listener is removed only once the real-time
    // process callback can no longer run (a race on PipeWire before 0.3.72).
    pw_filter_disconnect(filter_);
    spa_hook_remove(&listener_);
    pw_filter_destroy(filter_);
}

uint32_t CaptureNode::nodeId() const { return filter_ ? pw_filter_get_node_id(filter_) : SPA_ID_INVALID; }

// Real-time thread: no locks, allocations, logging or system calls.
void CaptureNode::onProcess(void* data, spa_io_position* position) {
    auto* self = static_cast<CaptureNode*>(data);
    if (!position) return;
    const uint32_t frames = uint32_t(position->clock.duration);
    if (frames == 0 || frames > kMaxFrames) return;
    // Taken every cycle, delivering or not: an input buffer left untaken is
    // never handed back to the port's mixer, which runs out of its few
    // buffers and feeds the port nothing from then on.
    const float* left = static_cast<const float*>(pw_filter_get_dsp_buffer(self->left_, frames));
    const float* right = static_cast<const float*>(pw_filter_get_dsp_buffer(self->right_, frames));
    if (!self->delivering_.load(std::memory_order_acquire)) return;
    float* into = self->interleaved_.data();
    for (uint32_t i = 0; i < frames; ++i) {
        into[2 * i] = left ? left[i] : 0.0f;
        into[2 * i + 1] = right ? right[i] : 0.0f;
    }
    // The cycle keeps the rate it ran at: the delivery converts it when the
    // graph runs at another rate than the one announced.
    self->ring_->push(into, frames * 2 * uint32_t(sizeof(float)), position->clock.rate.denom);
}

}  // namespace quorvel::platform::pipewire
