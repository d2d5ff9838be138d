// IO procedures of the PipeWire backend: capturing the virtual microphone
// while a tone plays into it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/devices.h"
#include "backend/pipewire_fixture.h"
#include "platform/audio_statuses.h"
#include "platform/serial_queue.h"
#include "support/eventually.h"
#include "support/graph_peers.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Everything a registration delivered, gathered on its queue.
struct Recording {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<float> firstChannel;
    std::vector<uint32_t> byteSizes;
    bool shapeOk = true;
    std::atomic<bool> afterStop{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> startedAfterStop{0};
    std::atomic<bool> entered{false};  // the block ran at least once
    std::chrono::milliseconds stallFirstCycle{0};
    uint32_t channels = 0;

    platform::AudioDeviceIOBlock block() {
        return [this](const platform::AudioBufferList& input) {
            if (stopped.load()) {
                afterStop = true;
                ++startedAfterStop;
            }
            entered = true;
            if (stallFirstCycle.count() > 0) {
                std::this_thread::sleep_for(stallFirstCycle);  // an owner that stopped reading
                stallFirstCycle = 0ms;
            }
            std::lock_guard lock(mutex);
            if (input.size() != 1 || input[0].mNumberChannels != channels ||
                input[0].mDataByteSize % (4 * channels) != 0 || input[0].mDataByteSize == 0)
                shapeOk = false;
            if (input.empty()) return;
            byteSizes.push_back(input[0].mDataByteSize);
            const auto* samples = static_cast<const float*>(input[0].mData);
            for (uint32_t i = 0; i < input[0].mDataByteSize / 4; i += channels) firstChannel.push_back(samples[i]);
            arrived.notify_all();
        };
    }
    bool waitForFrames(size_t frames, std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, wait, [&] { return firstChannel.size() >= frames; });
    }
};

// The part of the recording where the tone plays: from the first loud sample.
std::vector<float> toneOnly(const std::vector<float>& samples) {
    auto start = std::find_if(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > 0.05f; });
    return {start, samples.end()};
}

double peak(const std::vector<float>& samples) {
    double result = 0;
    for (float s : samples) result = std::max(result, double(std::fabs(s)));
    return result;
}

// A 440 Hz sine at 0.5 moves at most 2*pi*440/48000*0.5 = 0.03 per sample,
// so a larger jump marks a seam. Reordered or cut cycles put a seam at most
// cycle boundaries; on a loaded machine the daemon's own loopback behind the
// virtual mic may glitch now and then (a silent cycle), so a tenth is allowed.
double seamShare(const std::vector<float>& samples, size_t cycles) {
    size_t seams = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (std::fabs(samples[i] - samples[i - 1]) > 0.1f) ++seams;
    return cycles ? double(seams) / double(cycles) : 1.0;
}
constexpr double kSeamShareAllowed = 0.1;

// Zero crossings over the parts that are not silent.
double toneHertz(const std::vector<float>& samples, double rate) {
    size_t crossings = 0, sounding = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i] == 0.0f && samples[i - 1] == 0.0f) continue;
        ++sounding;
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    return crossings / 2.0 / (double(sounding) / rate);
}

class PipeWireCapture : public PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped()) return;
        auto id = deviceByUID("vmic");
        ASSERT_TRUE(id);
        microphone = *id;
        auto format = streamFormat(microphone);
        ASSERT_TRUE(format);
        recording.channels = format->mChannelsPerFrame;
        rate = format->mSampleRate;
    }
    void TearDown() override {
        player.reset();
        PipeWireTest::TearDown();
    }
    void play(int hertz) {
        // A player at the graph's own quantum keeps the quantum steady.
        player = std::make_unique<Child>(
            std::vector<std::string>{"pw-play", "--latency", "1024", "--target", "mic_feed", toneFile(hertz, 20)});
    }
    // The queue is declared first so it outlives the registration's drain.
    platform::SerialQueue queue{"quorvel-audio"};
    Recording recording;
    std::unique_ptr<Child> player;
    platform::AudioObjectID microphone = 0;
    double rate = 0;
};

TEST_F(PipeWireCapture, DeliversTheToneInOrderInWholeInterleavedCycles) {
    auto& audio = platform::audio();
    platform::AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(audio.createIOProcID(microphone, queue, recording.block(), proc), platform::noErr);
    ASSERT_EQ(audio.deviceStart(microphone, proc), platform::noErr);
    play(440);
    ASSERT_TRUE(recording.waitForFrames(size_t(rate * 1.5), 5s));
    auto stopStarted = Clock::now();
    EXPECT_EQ(audio.deviceStop(microphone, proc), platform::noErr);
    recording.stopped = true;
    EXPECT_LT(Clock::now() - stopStarted, 500ms) << "stopping waits for nothing but the daemon";
    EXPECT_EQ(audio.destroyIOProcID(microphone, proc), platform::noErr);
    queue.drain();
    // Stopping returns at once: the cycle already on its way to the block
    // may still arrive, none after it.
    EXPECT_LE(recording.startedAfterStop.load(), 1) << "cycles were delivered after deviceStop returned";

    std::lock_guard lock(recording.mutex);
    EXPECT_TRUE(recording.shapeOk);
    auto tone = toneOnly(recording.firstChannel);
    ASSERT_GT(tone.size(), size_t(rate / 2)) << "the tone never arrived";
    EXPECT_GT(peak(tone), 0.3);
    EXPECT_NEAR(toneHertz(tone, rate), 440.0, 9.0);
    EXPECT_LE(seamShare(tone, recording.byteSizes.size()), kSeamShareAllowed);
}

TEST_F(PipeWireCapture, StalledBlockLosesNothingWhileTheRingHasRoom) {
    recording.stallFirstCycle = 3000ms;
    auto& audio = platform::audio();
    platform::AudioDeviceIOProcID proc = 0;
    play(440);
    ASSERT_EQ(audio.createIOProcID(microphone, queue, recording.block(), proc), platform::noErr);
    auto started = Clock::now();
    ASSERT_EQ(audio.deviceStart(microphone, proc), platform::noErr);
    // Three seconds of audio arrive only once the stalled block returned and
    // the backlog of the stall drained at the block's pace; a lost stall
    // would take three more seconds of wall time.
    ASSERT_TRUE(recording.waitForFrames(size_t(rate * 3.0), 10s));
    recording.stopped = true;
    audio.deviceStop(microphone, proc);
    auto elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    audio.destroyIOProcID(microphone, proc);
    queue.drain();

    std::lock_guard lock(recording.mutex);
    // The stream kept running during the stall: the queued cycles cover the wall time.
    // Losing the cycles of the stall would cost 3 s; a loaded machine may
    // cost the graph itself some time.
    EXPECT_GT(double(recording.firstChannel.size()), rate * (elapsed - 1.2));
    auto tone = toneOnly(recording.firstChannel);
    ASSERT_GT(tone.size(), size_t(rate));
    EXPECT_LE(seamShare(tone, recording.byteSizes.size()), kSeamShareAllowed);
}

// The owner stopped reading stdout: stopping must not wait for the block.
TEST_F(PipeWireCapture, StopDuringAStalledBlockIsPromptAndEndsDelivery) {
    recording.stallFirstCycle = 2000ms;
    auto& audio = platform::audio();
    platform::AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(audio.createIOProcID(microphone, queue, recording.block(), proc), platform::noErr);
    ASSERT_EQ(audio.deviceStart(microphone, proc), platform::noErr);
    // The first batch of cycles is taken; its first cycle is stuck in the block.
    ASSERT_TRUE(eventually([&] { return recording.entered.load(); }, 5s));
    recording.stopped = true;
    auto stopStarted = Clock::now();
    audio.deviceStop(microphone, proc);
    audio.destroyIOProcID(microphone, proc);
    EXPECT_LT(Clock::now() - stopStarted, 500ms);
    queue.drain();
    EXPECT_FALSE(recording.afterStop) << "queued cycles were delivered after the stop";
    std::lock_guard lock(recording.mutex);
    EXPECT_EQ(recording.byteSizes.size(), 1u) << "only the cycle in flight completes";
}

TEST_F(PipeWireCapture, UnknownDeviceAndUnknownRegistrationAreRefused) {
    auto& audio = platform::audio();
    platform::AudioDeviceIOProcID proc = 0;
    EXPECT_EQ(audio.createIOProcID(0x7FFFFFF0, queue, recording.block(), proc),
              platform::kStatusUnknownObject);
    auto speaker = deviceByUID("spk");
    ASSERT_TRUE(speaker);
    EXPECT_EQ(audio.createIOProcID(*speaker, queue, recording.block(), proc), platform::kStatusNoInput);
    EXPECT_EQ(audio.deviceStart(microphone, 987654), platform::kStatusUnknownIOProc);
    EXPECT_EQ(audio.deviceStop(microphone, 987654), platform::kStatusUnknownIOProc);
}

// A named microphone that vanishes is never replaced by another one.
TEST_F(PipeWireCapture, VanishedDeviceIsNotReplaced) {
    auto source = std::make_unique<VirtualNode>("quorvel_test_short_mic",
                                                "media.class=Audio/Source/Virtual audio.position=[FL FR]");
    ASSERT_TRUE(source->appeared());
    auto id = deviceByUID("quorvel_test_short_mic");
    ASSERT_TRUE(id);
    auto& audio = platform::audio();
    platform::AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(audio.createIOProcID(*id, queue, recording.block(), proc), platform::noErr);
    ASSERT_EQ(audio.deviceStart(*id, proc), platform::noErr);
    ASSERT_TRUE(eventually([&] { return recording.entered.load(); }, 5s)) << "the stream never ran";
    source.reset();
    ASSERT_TRUE(waitForNode("quorvel_test_short_mic", false, 5s));
    play(440);  // into the default microphone, which the stream must not follow
    std::this_thread::sleep_for(1500ms);
    audio.deviceStop(*id, proc);
    audio.destroyIOProcID(*id, proc);
    queue.drain();
    std::lock_guard lock(recording.mutex);
    EXPECT_LT(peak(recording.firstChannel), 0.01);
}

}  // namespace
}  // namespace quorvel::testing
