// The output device of "-Capture system" and "-Capture system=UID" while the
// desktop switches outputs: "system" keeps hearing whatever plays, whichever
// output is the default; "system=UID" never falls back to another output: it
// goes silent (stdout keeps flowing) while that output is gone and hears
// again once it is back.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

#include "support/audio_analysis.h"
#include "support/eventually.h"
#include "support/graph_peers.h"
#include "support/process_runner.h"
#include "support/session_faults.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Child;
using testing::commandOutput;
using testing::eventually;
using testing::toneLevelDb;

using testing::kRate;
using testing::kEverything;

std::string speaker() {
    const char* sink = std::getenv("QUORVEL_SPEAKER_SINK");
    return sink ? sink : "spk";
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string defaultSink() { return trimmed(commandOutput("pactl get-default-sink 2>/dev/null")); }

bool makeDefault(const std::string& sink) {
    commandOutput("pactl set-default-sink " + sink);
    return eventually([&] { return defaultSink() == sink; }, 5s);
}

// A second output device, a null sink loaded through the PulseAudio server;
// unloaded (and the speaker made the default again) when the test ends.
class SecondOutput {
public:
    SecondOutput() : name_("second_out_" + std::to_string(getpid())) { load(); }
    ~SecondOutput() {
        makeDefault(speaker());
        unload();
    }
    const std::string& name() const { return name_; }
    bool load() {
        module_ = trimmed(commandOutput("pactl load-module module-null-sink sink_name=" + name_ +
                                        " sink_properties=device.description=Second-Output"));
        return !module_.empty() && testing::waitForNode(name_, true, 5s);
    }
    bool unload() {
        if (module_.empty()) return true;
        commandOutput("pactl unload-module " + module_);
        module_.clear();
        return testing::waitForNode(name_, false, 5s);
    }

private:
    std::string name_;
    std::string module_;
};

class Agent {
public:
    explicit Agent(const std::string& value) : child_({testing::agentPath(), "-Capture", value}) {}
    std::string listen(std::chrono::milliseconds period) { return child_.readOut(kEverything, period); }
    // Its first bytes came within `limit` (a busy machine starts it slowly).
    bool streams(std::chrono::milliseconds limit) { return !child_.readOut(1, limit).empty(); }
    std::vector<float> hear(std::chrono::milliseconds period) { return testing::samplesOfPCM16(listen(period)); }
    // Reads on until `tone` is heard (or, for `present` false, is not) over
    // 300 ms in a row; how much audio came before that window, in seconds of
    // the stream (not of the wall clock: stdout may hold some already), or
    // nothing within `limit`.
    std::optional<double> until(double tone, bool present, std::chrono::milliseconds limit) {
        const auto from = Clock::now();
        const size_t keep = size_t(kRate * 0.3);
        std::vector<float> window;
        size_t read = 0;
        while (Clock::now() - from < limit) {
            auto block = hear(50ms);
            read += block.size();
            window.insert(window.end(), block.begin(), block.end());
            if (window.size() < keep) continue;
            window.erase(window.begin(), window.end() - long(keep));
            const double level = toneLevelDb(window, kRate, tone);
            if (present ? level > -20.0 : level < -50.0) return double(read - keep) / kRate;
        }
        return std::nullopt;
    }
    void finish() {
        child_.closeInput();
        auto status = child_.wait(3s);
        ASSERT_TRUE(status.has_value()) << "the agent did not end after stdin closed";
        EXPECT_EQ(*status, 0) << child_.takeErr();
    }
    std::string errors() { return child_.takeErr(); }

private:
    Child child_;
};

class CaptureTapOutput : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        ASSERT_EQ(defaultSink(), speaker()) << "the session's speaker should be the default output";
    }
};

TEST_F(CaptureTapOutput, SystemFollowsTheDefaultAndANamedOutputNeverFallsBack) {
    SecondOutput second;
    ASSERT_TRUE(testing::nodeExists(second.name()));
    Child onSpeaker({"pw-play", "--target", speaker(), testing::toneFile(1000.0, 60.0)});
    Agent system("system");
    Agent named("system=" + second.name());
    ASSERT_TRUE(system.streams(10s)) << system.errors();
    ASSERT_TRUE(named.streams(10s)) << named.errors();

    // The second output becomes the default; a tone played there is heard.
    ASSERT_TRUE(makeDefault(second.name()));
    {
        Child onSecond({"pw-play", "--target", second.name(), testing::toneFile(440.0, 60.0)});
        EXPECT_TRUE(system.until(440, true, 3s).has_value()) << "system does not hear the new default";
        EXPECT_TRUE(named.until(440, true, 3s).has_value()) << "system=UID does not hear its own output";
        onSecond.kill();
    }
    EXPECT_TRUE(system.until(1000, true, 2s).has_value());
    EXPECT_TRUE(named.until(1000, true, 2s).has_value());

    // The second output goes away: the default falls back to the speaker.
    system.listen(0ms);
    named.listen(0ms);  // from here on, each sample is 1/16000 s after the output went away
    ASSERT_TRUE(second.unload());
    ASSERT_TRUE(eventually([] { return defaultSink() == speaker(); }, 5s));
    auto silentAfter = named.until(1000, false, 3s);
    ASSERT_TRUE(silentAfter.has_value()) << "system=UID fell back to another output";
    EXPECT_LE(*silentAfter, 1.0);
    RecordProperty("silent_after_ms", int(*silentAfter * 1000));
    auto heard = system.hear(1000ms);
    EXPECT_GT(toneLevelDb(heard, kRate, 1000), -20.0) << "system stopped hearing after its default went away";
    // Silence keeps flowing while the named output is gone, and stays silence.
    auto quiet = named.hear(1000ms);
    EXPECT_GT(quiet.size(), size_t(kRate * 0.7));
    EXPECT_LT(toneLevelDb(quiet, kRate, 1000), -50.0);

    // It comes back under the same name: the named capture hears again.
    named.listen(0ms);
    ASSERT_TRUE(second.load());
    auto back = named.until(1000, true, 3s);
    ASSERT_TRUE(back.has_value()) << "system=UID stayed silent after its output came back";
    EXPECT_LE(*back, 1.0);
    RecordProperty("heard_again_after_ms", int(*back * 1000));

    onSpeaker.kill();
    system.finish();
    named.finish();
}

}  // namespace
}  // namespace quorvel
