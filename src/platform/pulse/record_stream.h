// One record stream: a source (a microphone, or a sink's monitor), or one
// sink input alone through its sink's monitor. Each fragment the server
// hands over goes to `frames` as float32 interleaved, on the loop thread;
// a hole in the stream arrives as zeros of its length. Made, and ended,
// under the loop lock; ending never waits on the server (it drops a gone
// client's streams itself).
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/pulse/context.h"

namespace quorvel::platform::pulse {

class RecordStream {
public:
    using Frames = std::function<void(const float* samples, size_t frames)>;

    // Never moved to another source: a gone source ends the stream.
    // `sinkInput` other than PA_INVALID_INDEX records that sink input alone.
    RecordStream(Context& context, const std::string& source, uint32_t rate, const pa_channel_map& map,
                 uint32_t sinkInput, Frames frames);
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Under the lock: true while the stream is being made or records.
    bool alive() const;
    // Under the lock: true once the server took it.
    bool ready() const;

private:
    static void onRead(pa_stream* stream, size_t length, void* data);
    static void onState(pa_stream* stream, void* data);

    Context& context_;
    pa_stream* stream_ = nullptr;
    uint32_t channels_;
    Frames frames_;
    std::vector<float> holes_;
};

}  // namespace quorvel::platform::pulse
