#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "capture/reader.h"
#include "base/failure.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_platform.h"
#include "support/signal_analysis.h"
#include "unit/capture_output.h"

namespace quorvel {
namespace {

using namespace platform;
using testing::CapturedOut;
using testing::CapturedStderr;
using testing::FakeAudioHardware;

constexpr AudioObjectID kDevice = 42;

AudioStreamBasicDescription pcmFormat(double rate, uint32_t channels, bool interleaved, uint32_t flags,
                                      uint32_t bits, uint32_t bytesPerSample) {
    uint32_t bytesPerFrame = bytesPerSample * (interleaved ? channels : 1);
    return {rate,
            kAudioFormatLinearPCM,
            flags | kAudioFormatFlagIsPacked | (interleaved ? 0 : kAudioFormatFlagIsNonInterleaved),
            bytesPerFrame,
            1,
            bytesPerFrame,
            channels,
            bits,
            0};
}
AudioStreamBasicDescription floatFormat(double rate, uint32_t channels, bool interleaved = true) {
    return pcmFormat(rate, channels, interleaved, kAudioFormatFlagIsFloat, 32, 4);
}
AudioStreamBasicDescription int16Format(double rate, uint32_t channels, bool interleaved = true) {
    return pcmFormat(rate, channels, interleaved, kAudioFormatFlagIsSignedInteger, 16, 2);
}

// The buffers of one cycle; owns their memory, so cases can be copied.
struct Cycle {
    std::vector<std::vector<uint8_t>> memory;
    std::vector<uint32_t> channels;

    template <typename Sample>
    Cycle& add(std::vector<Sample> samples, uint32_t channelCount) {
        memory.emplace_back(samples.size() * sizeof(Sample));
        if (!samples.empty()) std::memcpy(memory.back().data(), samples.data(), memory.back().size());
        channels.push_back(channelCount);
        return *this;
    }
    AudioBufferList list() const {
        AudioBufferList buffers;
        for (size_t i = 0; i < memory.size(); ++i)
            buffers.push_back({channels[i], uint32_t(memory[i].size()), const_cast<uint8_t*>(memory[i].data())});
        return buffers;
    }
};

// Stands in for the resampler to show exactly what the reader hands over.
class RecordingConverter : public SampleRateConverter {
public:
    std::vector<std::vector<float>>* inputs;
    std::vector<size_t>* capacities;
    RecordingConverter(std::vector<std::vector<float>>* inputs, std::vector<size_t>* capacities)
        : inputs(inputs), capacities(capacities) {}
    size_t convert(const float* input, size_t frames, int16_t* output, size_t capacity) override {
        inputs->emplace_back(input, input + frames);
        capacities->push_back(capacity);
        output[0] = 1234;
        return 1;
    }
    size_t latency() const override { return 0; }
};

class ReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    testing::ScopedPlatform installed{{.audio = hardware}};
    CapturedOut captured;
    std::vector<std::vector<float>> inputs;
    std::vector<size_t> capacities;

    std::shared_ptr<Reader> started(const AudioStreamBasicDescription& format, bool fromEnd = false) {
        auto reader = Reader::make(kDevice, format, fromEnd);
        reader->start();
        return reader;
    }
    std::shared_ptr<Reader> recording(const AudioStreamBasicDescription& format, bool fromEnd = false) {
        auto reader = started(format, fromEnd);
        reader->converter = std::make_unique<RecordingConverter>(&inputs, &capacities);
        return reader;
    }
    void deliver(const Cycle& cycle) { hardware->deliverCycle(kDevice, cycle.list()); }
};

// The mix-down and the capacity rule, seen through what the converter receives.
struct MixCase {
    std::string name;
    AudioStreamBasicDescription format;
    bool fromEnd;
    Cycle cycle;
    std::vector<float> expectedWorking;
    size_t expectedCapacity;
};

class ReaderMixDown : public ReaderTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(ReaderMixDown, HandsTheConverterTheRightMonoSamplesAndCapacity) {
    const auto& c = GetParam();
    auto reader = recording(c.format, c.fromEnd);
    deliver(c.cycle);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0], c.expectedWorking);
    EXPECT_EQ(capacities[0], c.expectedCapacity);
    EXPECT_EQ(captured.bytes().size(), 2u);  // the one frame the converter made
}

std::vector<float> repeated(std::vector<float> pattern, size_t times) {
    std::vector<float> result;
    for (size_t i = 0; i < times; ++i) result.insert(result.end(), pattern.begin(), pattern.end());
    return result;
}

std::vector<MixCase> mixCases() {
    std::vector<MixCase> cases;
    // 48 kHz interleaved float stereo, 480 frames: the mean, K = 160 + 32.
    cases.push_back({"FloatStereo48k", floatFormat(48000, 2), false, Cycle().add(repeated({0.5f, -0.25f}, 480), 2),
                     std::vector<float>(480, 0.125f), 192});
    // 44.1 kHz, 512 frames: K = trunc(185.759...) + 32.
    cases.push_back({"FloatMono44k", floatFormat(44100, 1), false, Cycle().add(std::vector<float>(512, 0.1f), 1),
                     std::vector<float>(512, 0.1f), 217});
    cases.push_back({"FloatDeinterleaved", floatFormat(48000, 2, false), false,
                     Cycle().add(std::vector<float>{0.2f, 0.4f}, 1).add(std::vector<float>{0.6f, -0.4f}, 1),
                     {(0.2f + 0.6f) / 2.0f, (0.4f + -0.4f) / 2.0f}, 32});
    // Three channels: summed in channel order, then divided.
    cases.push_back({"FloatThreeChannels", floatFormat(48000, 3), false,
                     Cycle().add(std::vector<float>{0.3f, 0.3f, 0.3f, 1.0f, -1.0f, 0.5f}, 3),
                     {(0.3f + 0.3f + 0.3f) / 3.0f, 0.5f / 3.0f}, 32});
    // Signed 16-bit: the first channel only, scaled by 2^-15.
    cases.push_back({"Int16StereoFirstChannelOnly", int16Format(16000, 2), false,
                     Cycle().add(std::vector<int16_t>{16384, 32767, -32768, 32767, 1, -5}, 2),
                     {0.5f, -1.0f, 1.0f / 32768}, 35});
    cases.push_back({"Int16Deinterleaved", int16Format(16000, 2, false), false,
                     Cycle().add(std::vector<int16_t>{-16384, 8192}, 1).add(std::vector<int16_t>{999, 999}, 1),
                     {-0.5f, 0.25f}, 34});
    // Three buffers, two picked: from the start or from the end.
    auto threeBuffers = [] {
        return Cycle()
            .add(std::vector<float>{0.1f}, 1)
            .add(std::vector<float>{0.3f}, 1)
            .add(std::vector<float>{0.9f}, 1);
    };
    cases.push_back({"PickedFromStart", floatFormat(48000, 2, false), false, threeBuffers(),
                     {(0.1f + 0.3f) / 2.0f}, 32});
    cases.push_back({"PickedFromEnd", floatFormat(48000, 2, false), true, threeBuffers(), {(0.3f + 0.9f) / 2.0f},
                     32});
    // Interleaved: one buffer picked, the last one when from the end.
    cases.push_back({"InterleavedFromEnd", floatFormat(48000, 2), true,
                     Cycle().add(std::vector<float>{0.0f, 0.0f}, 2).add(std::vector<float>{0.2f, 0.6f}, 2),
                     {(0.2f + 0.6f) / 2.0f}, 32});
    // A buffer shorter than its siblings limits the cycle's frames.
    cases.push_back({"ShortSiblingLimitsFrames", floatFormat(48000, 2, false), false,
                     Cycle().add(std::vector<float>{0.2f, 0.2f, 0.2f}, 1).add(std::vector<float>{0.4f}, 1),
                     {(0.2f + 0.4f) / 2.0f}, 32});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderMixDown, ::testing::ValuesIn(mixCases()),
                         [](const auto& info) { return info.param.name; });

// Cycles that must leave the stream untouched.
struct DropCase {
    std::string name;
    AudioStreamBasicDescription format;
    Cycle cycle;
};

class ReaderDrops : public ReaderTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ReaderDrops, WritesNothing) {
    auto reader = recording(GetParam().format);
    deliver(GetParam().cycle);
    deliver(GetParam().cycle);
    EXPECT_TRUE(inputs.empty());
    EXPECT_TRUE(captured.bytes().empty());
}

std::vector<DropCase> dropCases() {
    return {
        {"Int24", pcmFormat(48000, 2, true, kAudioFormatFlagIsSignedInteger, 24, 3),
         Cycle().add(std::vector<uint8_t>(6 * 480, 1), 2)},
        {"Int24InFourBytes", pcmFormat(48000, 2, true, kAudioFormatFlagIsSignedInteger, 24, 4),
         Cycle().add(std::vector<int32_t>(960, 1 << 20), 2)},
        {"Int32", pcmFormat(48000, 2, true, kAudioFormatFlagIsSignedInteger, 32, 4),
         Cycle().add(std::vector<int32_t>(960, 1 << 28), 2)},
        {"Float64", pcmFormat(48000, 1, true, kAudioFormatFlagIsFloat, 64, 8),
         Cycle().add(std::vector<double>(480, 0.5), 1)},
        {"BigEndianFloat", pcmFormat(48000, 1, true, kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian, 32, 4),
         Cycle().add(std::vector<float>(480, 0.5f), 1)},
        {"TooFewBuffers", floatFormat(48000, 2, false), Cycle().add(std::vector<float>(480, 0.5f), 1)},
        {"NoBuffers", floatFormat(48000, 2), Cycle()},
        {"ZeroBytes", floatFormat(48000, 2), Cycle().add(std::vector<float>{}, 2)},
        {"LessThanOneFrame", floatFormat(48000, 2), Cycle().add(std::vector<uint8_t>(7, 0), 2)},
    };
}

INSTANTIATE_TEST_SUITE_P(Cycles, ReaderDrops, ::testing::ValuesIn(dropCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ReaderTest, NullBufferWithBytesIsDropped) {
    auto reader = recording(floatFormat(48000, 1));
    AudioBufferList list{{1, 1920, nullptr}};
    hardware->deliverCycle(kDevice, list);
    EXPECT_TRUE(inputs.empty());
}

TEST_F(ReaderTest, FortyEightKilohertzStereoStreamsOneThirdOfTheFramesPerCycle) {
    auto reader = started(floatFormat(48000, 2));
    auto left = testing::sine(440, 48000, 480 * 100, 0.5);
    for (size_t cycle = 0; cycle < 100; ++cycle) {
        std::vector<float> frames;
        for (size_t i = 0; i < 480; ++i) {
            frames.push_back(left[cycle * 480 + i]);
            frames.push_back(-left[cycle * 480 + i] * 0.5f);  // the mean is a quarter of the left
        }
        deliver(Cycle().add(frames, 2));
        ASSERT_EQ(captured.bytes().size(), (cycle + 1) * 320);  // one write of 2·160 bytes per cycle
    }
    auto samples = testing::samplesOf(captured.bytes());
    EXPECT_NEAR(testing::zeroCrossingFrequency(samples, 200, samples.size(), 16000), 440.0, 0.1);
    EXPECT_NEAR(testing::rms(samples, 200, samples.size()) * std::sqrt(2.0), 0.125, 0.125 * 0.012);
}

TEST_F(ReaderTest, SixteenKilohertzMonoOnlyChangesTheSampleType) {
    auto reader = started(floatFormat(16000, 1));
    std::vector<float> samples{0.5f, -0.25f, 1.0f, -1.0f, 0.0f, 2.0f};
    deliver(Cycle().add(samples, 1));
    std::vector<int16_t> expected{16384, -8192, 32767, -32768, 0, 32767};
    ASSERT_EQ(captured.bytes().size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(captured.bytes().data(), expected.data(), captured.bytes().size()), 0);
}

TEST_F(ReaderTest, RefusedConverterStartsAndWritesNothing) {
    auto reader = started(floatFormat(1e12, 1));  // a rate no converter takes
    EXPECT_FALSE(reader->converter);
    EXPECT_TRUE(hardware->registrations.begin()->second.running);
    deliver(Cycle().add(std::vector<float>(480, 0.5f), 1));
    EXPECT_TRUE(captured.bytes().empty());
}

TEST_F(ReaderTest, NoLayoutLineWithoutDebugging) {
    CapturedStderr errors;
    auto reader = started(floatFormat(48000, 2));
    for (int i = 0; i < 3; ++i) deliver(Cycle().add(std::vector<float>(960, 0.1f), 2));
    EXPECT_EQ(errors.text(), "");
}

TEST_F(ReaderTest, LayoutLineOnceAtTheFirstCycleEvenWhenDropped) {
    DEBUG = true;
    CapturedStderr errors;
    auto reader = started(floatFormat(48000, 2, false));
    deliver(Cycle().add(std::vector<float>(480, 0.1f), 1));  // too few buffers: dropped
    deliver(Cycle().add(std::vector<float>(480, 0.1f), 1).add(std::vector<float>(480, 0.1f), 1));
    deliver(Cycle());
    EXPECT_EQ(errors.text(), "buffers [\"1ch 1920B\"], format 2 ch, 48000 Hz, Float32, deinterleaved\n");
    EXPECT_EQ(captured.bytes().size(), 320u);
}

TEST_F(ReaderTest, LayoutLineListsEveryBufferAndAnEmptyList) {
    DEBUG = true;
    {
        CapturedStderr errors;
        auto reader = Reader::make(kDevice, int16Format(44100, 2), true);
        reader->start();
        deliver(Cycle().add(std::vector<int16_t>(4), 2).add(std::vector<int16_t>(8), 2));
        EXPECT_EQ(errors.text(), "buffers [\"2ch 8B\", \"2ch 16B\"], format 2 ch, 44100 Hz, Int16, interleaved\n");
        reader->stop();
    }
    CapturedStderr errors;
    auto reader = started(floatFormat(48000, 1));
    deliver(Cycle());
    EXPECT_EQ(errors.text(), "buffers [], format 1 ch, 48000 Hz, Float32, interleaved\n");
}

TEST_F(ReaderTest, CyclesRunOnTheQuorvelAudioQueue) {
    auto reader = started(floatFormat(48000, 1));
    ASSERT_EQ(hardware->registrations.size(), 1u);
    EXPECT_EQ(hardware->registrations.begin()->second.queue, reader->queue.get());
    EXPECT_EQ(reader->queue->label(), "quorvel-audio");
}

TEST_F(ReaderTest, StopEndsAndRemovesTheRegistration) {
    auto reader = started(floatFormat(48000, 1));
    reader->stop();
    const auto& registration = hardware->registrations.begin()->second;
    EXPECT_FALSE(registration.running);
    EXPECT_TRUE(registration.destroyed);
    deliver(Cycle().add(std::vector<float>(480, 0.5f), 1));
    EXPECT_TRUE(captured.bytes().empty());
}

TEST_F(ReaderTest, StopBeforeStartTouchesNothing) {
    auto reader = Reader::make(kDevice, floatFormat(48000, 1));
    reader->stop();
    EXPECT_TRUE(hardware->calls.empty());
    EXPECT_FALSE(reader->proc);
}

TEST_F(ReaderTest, ACycleAfterTheReaderIsGoneDoesNothing) {
    started(floatFormat(48000, 1));  // released at once, registration kept
    deliver(Cycle().add(std::vector<float>(480, 0.5f), 1));
    EXPECT_TRUE(captured.bytes().empty());
}

struct StartFailure {
    std::string name;
    OSStatus createStatus;
    bool returnsNothing;
    OSStatus startStatus;
    std::string expected;
    bool registrationLeft;
};

class ReaderStartFailures : public ReaderTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ReaderStartFailures, ReportTheStatus) {
    const auto& c = GetParam();
    hardware->createIOProcStatus = c.createStatus;
    hardware->createIOProcReturnsNothing = c.returnsNothing;
    hardware->startStatus = c.startStatus;
    auto reader = Reader::make(kDevice, floatFormat(48000, 1));
    try {
        reader->start();
        FAIL() << "start succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), c.expected);
    }
    EXPECT_EQ(hardware->registrations.size(), c.registrationLeft ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReaderStartFailures,
                         ::testing::Values(StartFailure{"Refused", kStatusRefused, false, 0, "IOProc -6005", false},
                                           StartFailure{"NothingReturned", 0, true, 0, "IOProc 0", false},
                                           StartFailure{"StartRefused", 0, false, kStatusRefused,
                                                        "device start -6005", true},
                                           // Any status prints in signed decimal, also one no backend uses.
                                           StartFailure{"LargeStatus", 2003332927, false, 0, "IOProc 2003332927",
                                                        false}),
                         [](const auto& info) { return info.param.name; });

// Descriptions the reader cannot represent.
struct FormatCase {
    std::string name;
    AudioStreamBasicDescription description;
};

class UnreadableFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(UnreadableFormats, AreRefused) {
    try {
        Reader::make(kDevice, GetParam().description);
        FAIL() << "accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), "unreadable stream format");
    }
}

std::vector<FormatCase> unreadableFormats() {
    auto with = [](auto change) {
        auto d = floatFormat(48000, 2);
        change(d);
        return d;
    };
    return {
        {"NotLinearPCM", with([](auto& d) { d.mFormatID = fourCC("aac "); })},
        {"NoChannels", with([](auto& d) { d.mChannelsPerFrame = 0; })},
        {"ZeroRate", with([](auto& d) { d.mSampleRate = 0; })},
        {"NegativeRate", with([](auto& d) { d.mSampleRate = -48000; })},
        {"NaNRate", with([](auto& d) { d.mSampleRate = std::nan(""); })},
        {"InfiniteRate", with([](auto& d) { d.mSampleRate = std::numeric_limits<double>::infinity(); })},
        {"ZeroBytesPerFrame", with([](auto& d) { d.mBytesPerFrame = d.mBytesPerPacket = 0; })},
        {"FrameTooSmallForChannels", with([](auto& d) { d.mBytesPerFrame = d.mBytesPerPacket = 4; })},
        {"PacketUnlikeFrame", with([](auto& d) { d.mBytesPerPacket = 16; })},
        {"SeveralFramesPerPacket", with([](auto& d) { d.mFramesPerPacket = 4; })},
        {"ZeroBits", with([](auto& d) { d.mBitsPerChannel = 0; })},
        {"Float16", pcmFormat(48000, 1, true, kAudioFormatFlagIsFloat, 16, 2)},
        {"AllZero", AudioStreamBasicDescription{}},
    };
}

INSTANTIATE_TEST_SUITE_P(Descriptions, UnreadableFormats, ::testing::ValuesIn(unreadableFormats()),
                         [](const auto& info) { return info.param.name; });

TEST(DeviceFormat, ReportsWhatTheDescriptionSays) {
    auto stereo = DeviceFormat::from(floatFormat(44100, 2, false));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->sampleRate(), 44100);
    EXPECT_EQ(stereo->channelCount(), 2u);
    EXPECT_FALSE(stereo->isInterleaved());
    EXPECT_EQ(stereo->sampleType(), SampleType::float32);
    auto int24 = DeviceFormat::from(pcmFormat(48000, 2, true, kAudioFormatFlagIsSignedInteger, 24, 4));
    ASSERT_TRUE(int24);
    EXPECT_EQ(int24->sampleType(), SampleType::other);
    EXPECT_EQ(int24->description(), "2 ch, 48000 Hz, Int24 in 8-byte frames, interleaved");
    auto fractional = DeviceFormat::from(int16Format(44099.5, 1));
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->description(), "1 ch, 44099.5 Hz, Int16, interleaved");
}

TEST_F(ReaderTest, PickedHasOneBufferPerChannelOnlyWhenDeinterleaved) {
    EXPECT_EQ(Reader::make(kDevice, floatFormat(48000, 6))->picked.size(), 1u);
    EXPECT_EQ(Reader::make(kDevice, floatFormat(48000, 6, false))->picked.size(), 6u);
}

}  // namespace
}  // namespace quorvel
