#include "capture/reader.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "base/globals.h"
#include "platform/platform.h"

namespace quorvel {

using namespace platform;

namespace {

// Margin over the nominal resampled length of a cycle.
constexpr double kOutputMargin = 32;

}  // namespace

std::shared_ptr<Reader> Reader::make(AudioObjectID device, const AudioStreamBasicDescription& description,
                                     bool fromEnd) {
    auto format = DeviceFormat::from(description);
    if (!format) throw Failure("unreadable stream format");
    return std::shared_ptr<Reader>(new Reader(device, *format, fromEnd));
}

Reader::Reader(AudioObjectID device, DeviceFormat format, bool fromEnd)
    : device(device),
      converter(makeSampleRateConverter(format.sampleRate(), target.sampleRate)),
      format(format),
      queue(std::make_shared<SerialQueue>("quorvel-audio")),
      picked(format.isInterleaved() ? 1 : format.channelCount()),
      fromEnd(fromEnd),
      reported(!DEBUG) {}

void Reader::start() {
    std::weak_ptr<Reader> weak = weak_from_this();
    auto block = [weak, keepQueue = queue](const AudioBufferList& input) {
        if (auto reader = weak.lock()) reader->take(input);
    };
    AudioDeviceIOProcID registration = 0;  // 0: nothing registered
    OSStatus status = audio().createIOProcID(device, *queue, block, registration);
    if (status != noErr || registration == 0) throw Failure("IOProc " + std::to_string(status));
    proc = registration;
    status = audio().deviceStart(device, *proc);
    if (status != noErr) throw Failure("device start " + std::to_string(status));
}

void Reader::stop() {
    if (!proc) return;
    audio().deviceStop(device, *proc);
    audio().destroyIOProcID(device, *proc);
}

void Reader::reportLayout(const AudioBufferList& input) const {
    std::string line = "buffers [";
    for (size_t i = 0; i < input.size(); ++i) {
        if (i > 0) line += ", ";
        line.append("\"").append(std::to_string(input[i].mNumberChannels)).append("ch ");
        line.append(std::to_string(input[i].mDataByteSize)).append("B\"");
    }
    line.append("], format ").append(format.description()).append("\n");
    FileHandle(2).write(line);
}

std::optional<size_t> Reader::wrappedFrames() const {
    size_t frames = SIZE_MAX;
    for (const auto& buffer : picked) {
        if (buffer.mData == nullptr && buffer.mDataByteSize > 0) return std::nullopt;
        // A short buffer limits the whole cycle: no sample beyond any buffer is read.
        frames = std::min<size_t>(frames, buffer.mDataByteSize / format.bytesPerFrame());
    }
    return frames;
}

bool Reader::mixDown(size_t frames) {
    const size_t channels = format.channelCount();
    working_.resize(frames);
    float* mono = working_.data();
    switch (format.sampleType()) {
    case SampleType::float32:
        if (format.isInterleaved() && channels == 2) {
            // The common stereo case, in a form the compiler vectorises.
            auto* samples = static_cast<const float*>(picked[0].mData);
            for (size_t i = 0; i < frames; ++i) mono[i] = (0.0f + samples[2 * i] + samples[2 * i + 1]) / 2.0f;
        } else if (format.isInterleaved()) {
            auto* samples = static_cast<const float*>(picked[0].mData);
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0.0f;
                for (size_t j = 0; j < channels; ++j) sum += samples[i * channels + j];
                mono[i] = sum / float(channels);
            }
        } else {
            for (size_t i = 0; i < frames; ++i) mono[i] = 0.0f;
            for (size_t j = 0; j < channels; ++j) {
                auto* samples = static_cast<const float*>(picked[j].mData);
                for (size_t i = 0; i < frames; ++i) mono[i] += samples[i];
            }
            for (size_t i = 0; i < frames; ++i) mono[i] /= float(channels);
        }
        return true;
    case SampleType::int16: {
        // The first channel only: the others are not used.
        auto* samples = static_cast<const int16_t*>(picked[0].mData);
        size_t stride = format.isInterleaved() ? channels : 1;
        for (size_t i = 0; i < frames; ++i) mono[i] = float(samples[i * stride]) * (1.0f / 32768.0f);
        return true;
    }
    case SampleType::other:
        return false;
    }
    return false;
}

void Reader::take(const AudioBufferList& input) {
    if (!reported) {
        reported = true;
        reportLayout(input);
    }
    const size_t available = input.size();
    const size_t wanted = picked.size();
    if (available < wanted) return;
    for (size_t i = 0; i < wanted; ++i) picked[i] = input[fromEnd ? available - wanted + i : i];

    auto frames = wrappedFrames();
    if (!frames || *frames == 0 || !converter) return;
    if (!mixDown(*frames)) return;

    double nominal = std::trunc(double(*frames) * target.sampleRate / format.sampleRate());
    if (!std::isfinite(nominal) || nominal + kOutputMargin > double(UINT32_MAX)) return;
    auto capacity = size_t(nominal + kOutputMargin);
    output_.resize(capacity);

    size_t length = converter->convert(working_.data(), *frames, output_.data(), capacity);
    if (length == 0) return;
    if (timeline)
        timeline->writeAudio(output_.data(), 2 * length);
    else
        out.write(output_.data(), 2 * length);
}

}  // namespace quorvel
