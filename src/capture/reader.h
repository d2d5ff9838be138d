// The device reader: takes every IO cycle of one device's input, mixes the
// chosen buffers down to one channel, converts them to `target` and writes
// the result to `out`.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "capture/device_format.h"
#include "capture/sample_rate_converter.h"
#include "capture/timeline.h"
#include "platform/audio_hardware.h"
#include "platform/serial_queue.h"

namespace quorvel {

class Reader : public std::enable_shared_from_this<Reader> {
public:
    // Throws Failure("unreadable stream format"). Registers nothing with the device.
    static std::shared_ptr<Reader> make(platform::AudioObjectID device,
                                        const platform::AudioStreamBasicDescription& format, bool fromEnd = false);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Registers the per-cycle callback and starts the device. Throws
    // Failure("IOProc <status>") or Failure("device start <status>").
    void start();
    // One IO cycle; runs only on `queue`.
    void take(const platform::AudioBufferList& input);
    // Stops the device's IO for this registration and removes it; any thread.
    void stop();

    platform::AudioObjectID device;
    std::optional<platform::AudioDeviceIOProcID> proc;
    std::unique_ptr<SampleRateConverter> converter;
    DeviceFormat format;
    // Shared with the registration, which must not outlive its queue.
    std::shared_ptr<platform::SerialQueue> queue;
    platform::AudioBufferList picked;
    bool fromEnd;
    bool reported;
    // Where the PCM goes when set (silence may fill its gaps); else straight to stdout.
    std::shared_ptr<Timeline> timeline;

private:
    Reader(platform::AudioObjectID device, DeviceFormat format, bool fromEnd);
    void reportLayout(const platform::AudioBufferList& input) const;
    // Frames of the wrapped `picked` buffers; nothing when they do not match the format.
    std::optional<size_t> wrappedFrames() const;
    bool mixDown(size_t frames);

    // Reused from cycle to cycle to spare the allocations.
    std::vector<float> working_;
    std::vector<int16_t> output_;
};

}  // namespace quorvel
