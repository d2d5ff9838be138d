// The audio server's daemons restarted under a running agent
// (scripts/session restart): a capture hears its tone before and after, its
// stream keeps 32 000 bytes per second of wall time throughout, a watch sees
// recorders again, and nothing of the agent is left on the graph afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/audio_servers.h"
#include "support/audio_analysis.h"
#include "support/process_runner.h"
#include "support/session_faults.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Child;
using testing::commandOutput;

using testing::kRate;
using testing::kBytesPerSecond;
using testing::kEverything;
using testing::envOr;
using testing::ourNodesOnTheGraph;

constexpr double kTone = 440;

// The exit status of `scripts/session restart DIR DAEMON`.
constexpr int kRestarted = 0;
constexpr int kCouldNotRestart = 3;  // WirePlumber 0.4 never settled: the fault was not made

// Restarts `daemon` while `keepReading` drains the agent's output; the script's exit status.
template <typename Reading>
int restartWhile(const std::string& daemon, Reading keepReading) {
    auto step = std::async(std::launch::async, [daemon] { return testing::sessionVerbStatus("restart", daemon); });
    while (step.wait_for(0ms) != std::future_status::ready) keepReading();
    return step.get();
}

enum class Source { mic, micUID, system, systemUID, application };

// An application that plays the tone and, like a browser, opens a new
// stream whenever the server dropped its old one. Its players are children
// of the same name, so they are the application's processes; the whole
// process group ends with it.
class LoopingApplication {
public:
    LoopingApplication() {
        const bool pulse = testing::currentAudioServer() == testing::AudioServer::pulseaudio;
        player_ = pulse ? "paplay" : "pw-play";
        dir_ = "/tmp/quorvel-e2e-app-" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0700);
        std::string shell = dir_ + "/" + player_;
        unlink(shell.c_str());
        if (symlink("/bin/sh", shell.c_str()) != 0) return;
        std::string loop = "while :; do " + player_ + (pulse ? " -d " : " --target ") +
                           envOr("QUORVEL_SPEAKER_SINK", "spk") + " " + testing::toneFile(kTone, 30) +
                           "; sleep 0.1; done";
        child_ = std::make_unique<Child>(std::vector<std::string>{"setsid", shell, "-c", loop});
    }
    ~LoopingApplication() {
        if (child_) ::kill(-child_->pid(), SIGKILL);
        unlink((dir_ + "/" + player_).c_str());
        rmdir(dir_.c_str());
    }
    LoopingApplication(const LoopingApplication&) = delete;
    LoopingApplication& operator=(const LoopingApplication&) = delete;
    int pid() const { return child_ ? child_->pid() : -1; }
    // Ends the player of the moment: the application opens a new stream.
    void reopen() {
        if (!child_) return;
        std::ifstream children("/proc/" + std::to_string(child_->pid()) + "/task/" +
                               std::to_string(child_->pid()) + "/children");
        for (int player = 0; children >> player;) ::kill(player, SIGTERM);
    }

private:
    std::string player_;
    std::string dir_;
    std::unique_ptr<Child> child_;
};

// The tone where the capture hears it; start() again after a restart, since
// a restarted server drops its clients.
class ToneSource {
public:
    explicit ToneSource(Source source) : source_(source) {
        if (source_ == Source::application) application_ = std::make_unique<LoopingApplication>();
        start();
    }
    // After a restart. A stream that outlived a session manager's restart
    // may be left unlinked by the new one (WirePlumber 0.4 does so), so the
    // application opens a new one, as a browser would on a new device.
    void start() {
        if (application_) application_->reopen();
        player_.reset();
        if (source_ == Source::mic || source_ == Source::micUID)
            player_ = std::make_unique<Child>(std::vector<std::string>{
                "paplay", "--latency-msec=200", "-d", envOr("QUORVEL_MIC_FEED_SINK", "mic_feed"),
                testing::toneFile(kTone, 60)});
        else if ((source_ == Source::system || source_ == Source::systemUID) &&
                 testing::currentAudioServer() == testing::AudioServer::pulseaudio)
            player_ = std::make_unique<Child>(std::vector<std::string>{
                "paplay", "-d", envOr("QUORVEL_SPEAKER_SINK", "spk"), testing::toneFile(kTone, 60)});
        else if (source_ == Source::system || source_ == Source::systemUID)
            player_ = std::make_unique<Child>(std::vector<std::string>{
                "pw-play", "--target", envOr("QUORVEL_SPEAKER_SINK", "spk"), testing::toneFile(kTone, 60)});
    }
    std::string captureValue() const {
        switch (source_) {
        case Source::mic: return "mic";
        case Source::micUID: return "mic=" + envOr("QUORVEL_MIC_SOURCE", "vmic");
        case Source::system: return "system";
        case Source::systemUID: return "system=" + envOr("QUORVEL_SPEAKER_SINK", "spk");
        case Source::application: return std::to_string(application_->pid());
        }
        return "";
    }

private:
    Source source_;
    std::unique_ptr<Child> player_;
    std::unique_ptr<LoopingApplication> application_;
};

struct RestartCase {
    std::string name;
    Source source;
    std::string daemon;
    testing::AudioServer server = testing::AudioServer::pipewire;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class SessionFixture {
protected:
    static bool sessionKnown() { return std::getenv("QUORVEL_SESSION_DIR") != nullptr; }
};

class CaptureRestart : public ::testing::TestWithParam<RestartCase>, protected SessionFixture {
protected:
    void SetUp() override {
        server_.emplace(GetParam().server);
        QUORVEL_REQUIRE_SESSION();
        if (!sessionKnown()) GTEST_SKIP() << "needs the session's folder (source DIR/env)";
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<testing::AudioServerScope> server_;
};

TEST_P(CaptureRestart, ToneBeforeAndAfterAndTheByteRateHolds) {
    ToneSource tone(GetParam().source);
    // Traced, so that a failure shows what the agent saw of the restart.
    Child agent({testing::agentPath(), "-Capture", tone.captureValue()}, {"QUORVEL_AUDIO_DEBUG=1"});
    std::string first = agent.readOut(kEverything, 1500ms);
    ASSERT_FALSE(first.empty()) << agent.takeErr();
    // Counted from the first bytes on: the stream may start a little behind.
    const auto start = Clock::now();
    size_t bytes = 0;
    std::optional<double> before;
    for (int tries = 0; tries < 4 && before.value_or(-200.0) <= -20.0; ++tries) {
        std::string block = agent.readOut(kEverything, 1000ms);
        bytes += block.size();
        before = testing::toneLevelDb(testing::samplesOfPCM16(block), kRate, kTone);
    }
    EXPECT_GT(before.value_or(-200.0), -20.0) << "before the restart";

    int restarted = restartWhile(GetParam().daemon, [&] { bytes += agent.readOut(kEverything, 200ms).size(); });
    if (restarted == kCouldNotRestart) GTEST_SKIP() << "the session manager did not settle after its restart";
    EXPECT_EQ(restarted, kRestarted) << "scripts/session restart " << GetParam().daemon;
    tone.start();
    std::optional<double> after;
    auto until = Clock::now() + 8s;
    while (Clock::now() < until) {
        std::string block = agent.readOut(kEverything, 1000ms);
        bytes += block.size();
        after = testing::toneLevelDb(testing::samplesOfPCM16(block), kRate, kTone);
        if (*after > -20.0) break;
    }
    EXPECT_GT(after.value_or(-200.0), -20.0)
        << "after the restart\n"
        << agent.takeErr() << "the server's defaults now:\n"
        << commandOutput("pactl get-default-source; pw-metadata -n default 0 2>/dev/null | grep audio.source");
    bytes += agent.readOut(kEverything, 1000ms).size();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Never ahead of wall time, and behind it by no more than the source's latency.
    EXPECT_NEAR(double(bytes), seconds * kBytesPerSecond, 0.5 * kBytesPerSecond)
        << bytes << " bytes in " << seconds << " s";

    agent.closeInput();
    auto status = agent.wait(5s);
    ASSERT_TRUE(status.has_value()) << "the agent did not end after stdin closed";
    EXPECT_EQ(*status, 0) << agent.takeErr();
    EXPECT_FALSE(ourNodesOnTheGraph());
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, CaptureRestart,
    ::testing::Values(RestartCase{"PipeWireUnderMic", Source::mic, "pipewire"},
                      RestartCase{"PipeWireUnderMicUID", Source::micUID, "pipewire"},
                      RestartCase{"PipeWireUnderSystem", Source::system, "pipewire"},
                      RestartCase{"PipeWireUnderSystemUID", Source::systemUID, "pipewire"},
                      RestartCase{"PipeWireUnderApplication", Source::application, "pipewire"},
                      RestartCase{"WirePlumberUnderMic", Source::mic, "wireplumber"},
                      RestartCase{"WirePlumberUnderSystem", Source::system, "wireplumber"},
                      RestartCase{"WirePlumberUnderApplication", Source::application, "wireplumber"},
                      RestartCase{"PulseServerUnderMic", Source::mic, "pipewire-pulse"},
                      RestartCase{"PulseServerUnderSystem", Source::system, "pipewire-pulse"},
                      RestartCase{"PulseServerUnderApplication", Source::application, "pipewire-pulse"},
                      RestartCase{"PulseAudioUnderMic", Source::mic, "pulseaudio", testing::AudioServer::pulseaudio},
                      RestartCase{"PulseAudioUnderMicUID", Source::micUID, "pulseaudio",
                                  testing::AudioServer::pulseaudio},
                      RestartCase{"PulseAudioUnderSystem", Source::system, "pulseaudio",
                                  testing::AudioServer::pulseaudio},
                      RestartCase{"PulseAudioUnderSystemUID", Source::systemUID, "pulseaudio",
                                  testing::AudioServer::pulseaudio},
                      RestartCase{"PulseAudioUnderApplication", Source::application, "pulseaudio",
                                  testing::AudioServer::pulseaudio}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

// The daemon to restart; "pulseaudio" runs in a PulseAudio session, the others in a PipeWire one.
class WatchRestart : public ::testing::TestWithParam<std::string>, protected SessionFixture {
protected:
    void SetUp() override {
        server_.emplace(GetParam() == "pulseaudio" ? testing::AudioServer::pulseaudio : testing::AudioServer::pipewire);
        QUORVEL_REQUIRE_SESSION();
        if (!sessionKnown()) GTEST_SKIP() << "needs the session's folder (source DIR/env)";
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<testing::AudioServerScope> server_;
};

std::unique_ptr<Child> recorder() {
    if (testing::currentAudioServer() == testing::AudioServer::pulseaudio)
        return std::make_unique<Child>(
            std::vector<std::string>{"parec", "-d", envOr("QUORVEL_MIC_SOURCE", "vmic"), "/dev/null"});
    return std::make_unique<Child>(
        std::vector<std::string>{"pw-record", "--target", envOr("QUORVEL_MIC_SOURCE", "vmic"), "/dev/null"});
}

// Reads snapshot lines until one names `pid` as a microphone user.
bool snapshotNamesRecorder(Child& watch, int pid, std::chrono::milliseconds within) {
    const std::string key = "\"pid\":" + std::to_string(pid) + ",";
    auto until = Clock::now() + within;
    while (Clock::now() < until) {
        auto line = watch.readLine(until - Clock::now() > 0ms
                                       ? std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())
                                       : 0ms);
        if (!line) return false;
        auto mics = line->find("\"mics\":");
        auto playing = line->find("\"playing\":");
        if (mics != std::string::npos && line->find(key, mics) < playing) return true;
    }
    return false;
}

TEST_P(WatchRestart, RecordersAreSeenAgain) {
    auto recording = recorder();
    Child watch({testing::agentPath(), "-watch", "-EveryMs", "200"});
    ASSERT_TRUE(snapshotNamesRecorder(watch, recording->pid(), 5000ms)) << "before the restart";
    int restarted = restartWhile(GetParam(), [&] { watch.readLine(200ms); });
    if (restarted == kCouldNotRestart) GTEST_SKIP() << "the session manager did not settle after its restart";
    EXPECT_EQ(restarted, kRestarted) << "scripts/session restart " << GetParam();
    // A new recorder: the old one may have ended with its connection.
    recording = recorder();
    EXPECT_TRUE(snapshotNamesRecorder(watch, recording->pid(), 8000ms)) << "after the restart\n" << watch.takeErr();
    watch.closeInput();
    auto status = watch.wait(5s);
    ASSERT_TRUE(status.has_value()) << "the watch did not end after stdin closed";
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(ourNodesOnTheGraph());
}

INSTANTIATE_TEST_SUITE_P(Daemons, WatchRestart,
                         ::testing::Values("pipewire", "wireplumber", "pipewire-pulse", "pulseaudio"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (c != '-') name += c;
                             return name;
                         });

}  // namespace
}  // namespace quorvel
