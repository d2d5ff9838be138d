// The PulseAudio backend's statuses against a real PulseAudio daemon: no
// server, a server that answers, and one that is frozen (SIGSTOP), where a
// read times out and every stop and destroy still returns at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"
#include "platform/pulse/pulse_hardware.h"
#include "platform/serial_queue.h"
#include "support/audio_servers.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::AudioObjectID;
using platform::OSStatus;

platform::AudioObjectPropertyAddress at(platform::FourCharCode selector,
                                        platform::FourCharCode scope = platform::kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, platform::kAudioObjectPropertyElementMain};
}

std::vector<AudioObjectID> deviceIds(platform::AudioHardware& audio, OSStatus& status) {
    AudioObjectID ids[32];
    uint32_t size = sizeof ids;
    status = audio.getPropertyData(platform::kAudioObjectSystemObject, at(platform::kAudioHardwarePropertyDevices),
                                   size, ids);
    return status == platform::noErr ? std::vector<AudioObjectID>(ids, ids + size / sizeof(AudioObjectID))
                                     : std::vector<AudioObjectID>{};
}

std::optional<std::string> text(platform::AudioHardware& audio, AudioObjectID object, platform::FourCharCode selector) {
    platform::TextRef value = nullptr;
    uint32_t size = sizeof value;
    if (audio.getPropertyData(object, at(selector), size, &value) != platform::noErr || !value) return std::nullopt;
    std::string copy = *value;
    delete value;
    return copy;
}

// The session's PulseAudio daemon stopped for the scope, continued after.
class FrozenDaemon {
public:
    FrozenDaemon() {
        std::ifstream pids(std::string(std::getenv("QUORVEL_SESSION_DIR")) + "/pids");
        for (std::string pid, name; pids >> pid >> name;)
            if (name == "pulseaudio") pid_ = std::stoi(pid);
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    ~FrozenDaemon() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    FrozenDaemon(const FrozenDaemon&) = delete;
    FrozenDaemon& operator=(const FrozenDaemon&) = delete;
    bool frozen() const { return pid_ > 0; }

private:
    int pid_ = 0;
};

class PulseHardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.emplace(AudioServer::pulseaudio);
        QUORVEL_REQUIRE_SESSION();
        if (currentAudioServer() != AudioServer::pulseaudio) GTEST_SKIP() << "no PulseAudio session";
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<AudioServerScope> server_;
};

TEST_F(PulseHardwareTest, DevicesAreSinksAndSourcesWithoutMonitorsNamedAsTheServerNamesThem) {
    platform::pulse::PulseHardware audio;
    ASSERT_TRUE(audio.connected());
    OSStatus status = 0;
    std::set<std::string> uids;
    for (AudioObjectID id : deviceIds(audio, status)) uids.insert(text(audio, id, platform::kAudioDevicePropertyDeviceUID).value_or(""));
    ASSERT_EQ(status, platform::noErr);
    EXPECT_TRUE(uids.count("spk") && uids.count("vmic") && uids.count("mic_feed"));
    for (const auto& uid : uids) EXPECT_FALSE(uid.ends_with(".monitor")) << uid;
    AudioObjectID input = 0;
    uint32_t size = sizeof input;
    ASSERT_EQ(audio.getPropertyData(platform::kAudioObjectSystemObject,
                                    at(platform::kAudioHardwarePropertyDefaultInputDevice), size, &input),
              platform::noErr);
    EXPECT_EQ(text(audio, input, platform::kAudioDevicePropertyDeviceUID), "vmic");
    EXPECT_EQ(text(audio, input, platform::kAudioObjectPropertyName), "Virtual-Microphone");
}

TEST_F(PulseHardwareTest, WithoutServerReadsSayNoAudioServerAtOnce) {
    std::string empty = "/tmp/quorvel-no-pulse-" + std::to_string(getpid());
    mkdir(empty.c_str(), 0700);
    std::string saved = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    auto started = Clock::now();
    {
        platform::pulse::PulseHardware audio;
        OSStatus status = 0;
        EXPECT_TRUE(deviceIds(audio, status).empty());
        EXPECT_EQ(status, platform::kStatusNoAudioServer);
    }
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    rmdir(empty.c_str());
    EXPECT_LT(Clock::now() - started, 1500ms);
}

TEST_F(PulseHardwareTest, AFrozenServerTimesReadsOutAndStopsNeverWaitOnIt) {
    platform::pulse::PulseHardware audio;
    ASSERT_TRUE(audio.connected());
    AudioObjectID input = 0;
    uint32_t size = sizeof input;
    ASSERT_EQ(audio.getPropertyData(platform::kAudioObjectSystemObject,
                                    at(platform::kAudioHardwarePropertyDefaultInputDevice), size, &input),
              platform::noErr);
    platform::SerialQueue queue("quorvel-test");
    platform::AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(audio.createIOProcID(input, queue, [](const platform::AudioBufferList&) {}, proc), platform::noErr);
    ASSERT_EQ(audio.deviceStart(input, proc), platform::noErr);

    FrozenDaemon frozen;
    ASSERT_TRUE(frozen.frozen());
    // A read waits on the server, at most its budget, and says so.
    auto reader = std::async(std::launch::async, [&] {
        OSStatus status = 0;
        deviceIds(audio, status);
        return status;
    });
    // Meanwhile, and while it waits, stopping returns at once.
    std::this_thread::sleep_for(100ms);
    auto stopping = Clock::now();
    EXPECT_EQ(audio.deviceStop(input, proc), platform::noErr);
    EXPECT_EQ(audio.destroyIOProcID(input, proc), platform::noErr);
    EXPECT_LT(Clock::now() - stopping, 200ms);
    EXPECT_EQ(reader.get(), platform::kStatusTimedOut);
}

}  // namespace
}  // namespace quorvel::testing
