// `-devices` end to end: the real binary against the private session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>

#include "support/audio_servers.h"
#include "support/graph_peers.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// A sink that the test adds, named with a tab and a line feed where the
// server keeps them (PipeWire); PulseAudio's module arguments take no control
// characters, so there it is named plainly.
class ExtraSink {
public:
    ExtraSink() {
        if (currentAudioServer() == AudioServer::pipewire) {
            node_ = std::make_unique<VirtualNode>(
                "quorvel_e2e_tab_sink", "media.class=Audio/Sink node.description=\"Tab\\tName\\nX\" audio.position=[FL FR]");
            appeared_ = node_->appeared();
            expected_ = "render\t0\tquorvel_e2e_tab_sink\tTab Name X";
            return;
        }
        module_ = commandOutput("pactl load-module module-null-sink sink_name=quorvel_e2e_tab_sink "
                                "sink_properties=device.description=Tab-Name");
        appeared_ = !module_.empty();
        expected_ = "render\t0\tquorvel_e2e_tab_sink\tTab-Name";
    }
    ~ExtraSink() {
        if (!module_.empty()) commandOutput("pactl unload-module " + module_);
    }
    ExtraSink(const ExtraSink&) = delete;
    ExtraSink& operator=(const ExtraSink&) = delete;
    bool appeared() const { return appeared_; }
    const std::string& expectedLine() const { return expected_; }

private:
    std::unique_ptr<VirtualNode> node_;
    std::string module_;
    bool appeared_ = false;
    std::string expected_;
};

class DevicesOnServer : public ::testing::TestWithParam<AudioServer> {
protected:
    void SetUp() override {
        server_.emplace(GetParam());
        QUORVEL_REQUIRE_SESSION();
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<AudioServerScope> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, DevicesOnServer, ::testing::ValuesIn(kAudioServers),
                         [](const auto& info) { return serverName(info.param); });

TEST_P(DevicesOnServer, ListsSessionDevicesWithDefaultsAndCleanedNames) {
    ExtraSink sink;
    ASSERT_TRUE(sink.appeared());
    auto result = runAgent({"-devices"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    auto listed = splitLines(result.out);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "render\t1\tspk\tSpeakers"), listed.end()) << result.out;
    EXPECT_NE(std::find(listed.begin(), listed.end(), "capture\t1\tvmic\tVirtual-Microphone"), listed.end())
        << result.out;
    EXPECT_NE(std::find(listed.begin(), listed.end(), sink.expectedLine()), listed.end()) << result.out;
    int defaults = 0;
    for (const auto& line : listed) {
        EXPECT_TRUE(line.starts_with("capture\t") || line.starts_with("render\t")) << line;
        if (line.find("\t1\t") == line.find('\t')) ++defaults;
    }
    EXPECT_EQ(defaults, 2) << "only the speaker and the virtual mic are defaults:\n" << result.out;
}

TEST(DevicesCommand, WithoutAudioServerPrintsNothingAndSucceedsFast) {
    std::string empty = "/tmp/quorvel-e2e-no-pipewire-" + std::to_string(getpid());
    mkdir(empty.c_str(), 0700);
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + empty};
    options.unset = {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"};
    options.timeout = 5000ms;
    auto started = std::chrono::steady_clock::now();
    auto result = runAgent({"-devices"}, options);
    auto elapsed = std::chrono::steady_clock::now() - started;
    rmdir(empty.c_str());
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_LT(elapsed, 1s);
}

}  // namespace
}  // namespace quorvel::testing
