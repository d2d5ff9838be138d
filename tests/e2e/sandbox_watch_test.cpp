// A recorder inside its own pid namespace, as Flatpak and bubblewrap run
// apps: "-watch" and "-list" name its pid as seen from outside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/audio_servers.h"
#include "support/eventually.h"
#include "support/process_runner.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using Clock = std::chrono::steady_clock;

int32_t firstChildOf(int pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int32_t child = 0;
    children >> child;
    return child;
}

// Where a program of the PATH lives.
std::string commandOutputPath(const std::string& name) {
    std::string path = testing::commandOutput("command -v " + name);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    return path;
}

std::string micSource() {
    const char* name = std::getenv("QUORVEL_MIC_SOURCE");
    return name ? name : "vmic";
}

// How to run a command in a pid namespace of its own, as a sandbox does:
// as root directly, else inside a user namespace where this kernel lets us
// make one; nothing when neither works here.
std::optional<std::vector<std::string>> sandboxCommand(const std::string& command) {
    std::vector<std::string> argv{"unshare"};
    if (geteuid() != 0) {
        if (std::system("unshare -U -r -p -f --mount-proc true >/dev/null 2>&1") != 0) return std::nullopt;
        argv.insert(argv.end(), {"--user", "--map-root-user"});
    }
    argv.insert(argv.end(), {"--pid", "--fork", "--kill-child", "--mount-proc", "sh", "-c", "exec " + command});
    return argv;
}

TEST(SandboxedRecorder, WatchAndListReportItsHostPid) {
    QUORVEL_REQUIRE_SESSION();
    if (std::system("command -v parec >/dev/null 2>&1") != 0) GTEST_SKIP() << "parec is not installed";
    // A name of its own, so that no other sandbox on the machine looks alike.
    std::string program = "/tmp/qv-parec-" + std::to_string(getpid());
    auto argv = sandboxCommand(program + " -d " + micSource() + " >/dev/null");
    if (!argv) GTEST_SKIP() << "no pid namespace can be made here";
    std::filesystem::copy_file(commandOutputPath("parec"), program, std::filesystem::copy_options::overwrite_existing);
    Child sandbox(*argv);

    Child watch({testing::agentPath(), "-watch", "-EveryMs", "250"});
    int32_t host = 0;
    bool seen = false;
    auto deadline = Clock::now() + 20s;
    while (!seen && Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        host = firstChildOf(sandbox.pid());
        auto document = nlohmann::json::parse(*line);
        for (const auto& entry : document["mics"])
            if (host > 0 && entry["pid"] == host) seen = true;
    }
    EXPECT_TRUE(seen) << "the sandboxed recorder (host pid " << host << ") never showed";
    watch.closeInput();
    EXPECT_EQ(watch.wait(5s), 0);

    auto list = testing::runAgent({"-list"});
    bool listed = false;
    for (const auto& line : testing::splitLines(list.out))
        if (line.rfind(std::to_string(host) + "\t", 0) == 0) listed = true;
    EXPECT_TRUE(listed) << list.out;
    std::filesystem::remove(program);
}

// Whether a snapshot of a running "-watch" within 20 s has "mics" pids for
// which `done` holds; `pids` holds that snapshot's, else the last one's.
template <class Done>
bool snapshotUntil(Child& watch, Done done, std::vector<int>& pids) {
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        auto document = nlohmann::json::parse(*line);
        pids.clear();
        for (const auto& entry : document["mics"]) pids.push_back(entry["pid"].get<int>());
        if (done(pids)) return true;
    }
    return false;
}

// The same on a "-watch" of its own.
template <class Done>
bool watchUntil(Done done, std::vector<int>& pids) {
    Child watch({testing::agentPath(), "-watch", "-EveryMs", "250"});
    bool held = snapshotUntil(watch, done, pids);
    watch.closeInput();
    watch.wait(5s);
    return held;
}

bool has(const std::vector<int>& pids, int pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

// Whether "-list" has a line for `pid`.
bool listed(int pid) {
    auto list = testing::runAgent({"-list"});
    for (const auto& line : testing::splitLines(list.out))
        if (line.rfind(std::to_string(pid) + "\t", 0) == 0) return true;
    return false;
}

// Every case on each audio server, in a private session of that server: a
// PulseAudio daemon keeps its clients' credentials to itself, pipewire-pulse
// hands PipeWire its own; either way the kernel names the recorder.
class ClaimsOnServer : public ::testing::TestWithParam<testing::AudioServer> {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        if (std::system("command -v parec >/dev/null 2>&1") != 0) GTEST_SKIP() << "parec is not installed";
        server_.emplace(GetParam());
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<testing::AudioServerScope> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, ClaimsOnServer, ::testing::ValuesIn(testing::kAudioServers),
                         [](const auto& info) { return testing::serverName(info.param); });

// Inside, both are pid 1; "-watch" reports both, each by its pid outside.
TEST_P(ClaimsOnServer, TwoSandboxesOfOneProgramAreReportedByTheirHostPids) {
    auto argv = sandboxCommand("parec -d " + micSource() + " >/dev/null");
    if (!argv) GTEST_SKIP() << "no pid namespace can be made here";
    Child one(*argv), two(*argv);
    int first = 0, second = 0;
    std::vector<int> pids;
    bool both = watchUntil(
        [&](const std::vector<int>& seen) {
            first = firstChildOf(one.pid());
            second = firstChildOf(two.pid());
            return first > 0 && second > 0 && has(seen, first) && has(seen, second);
        },
        pids);
    EXPECT_TRUE(both) << "host pids " << first << " and " << second << ", seen " << ::testing::PrintToString(pids);
    EXPECT_FALSE(has(pids, 1)) << "a pid from inside a sandbox";
    EXPECT_TRUE(listed(first) && listed(second)) << "host pids " << first << " and " << second << " in -list";
    EXPECT_FALSE(listed(1)) << "a pid from inside a sandbox in -list";
}

// application.process.id is the client's own word: whatever it claims, the
// recorder is reported by the pid the kernel knows it by.
TEST_P(ClaimsOnServer, ARecorderClaimingAnotherPidIsReportedByItsOwn) {
    Child bystander({"sleep", "600"});
    struct Case {
        const char* label;
        int claim;
    } cases[] = {{"no such process", 4242}, {"another running process", bystander.pid()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.claim == 4242 && ::kill(4242, 0) == 0) continue;  // a process has that pid here after all
        Child liar({"parec", "-d", micSource()}, {"PULSE_PROP=application.process.id=" + std::to_string(c.claim)});
        std::vector<int> pids;
        EXPECT_TRUE(watchUntil([&](const std::vector<int>& seen) { return has(seen, liar.pid()); }, pids))
            << "the recorder itself, pid " << liar.pid() << ", seen " << ::testing::PrintToString(pids);
        EXPECT_FALSE(has(pids, c.claim)) << "the claimed pid";
        EXPECT_TRUE(listed(liar.pid())) << "the recorder itself in -list";
        EXPECT_FALSE(listed(c.claim)) << "the claimed pid in -list";
    }
}

// Clients that come and go while "-watch" runs: each newcomer is matched to
// its connection afresh, whatever it claims.
TEST_P(ClaimsOnServer, RecordersThatComeDuringAWatchAreReportedByTheirOwnPids) {
    Child bystander({"sleep", "600"});
    Child watch({testing::agentPath(), "-watch", "-EveryMs", "250"});
    std::vector<int> pids;
    ASSERT_TRUE(snapshotUntil(watch, [](const std::vector<int>&) { return true; }, pids)) << "no first snapshot";
    for (const char* label : {"the first", "one after the first went"}) {
        SCOPED_TRACE(label);
        Child liar({"parec", "-d", micSource(), "/dev/null"},
                   {"PULSE_PROP=application.process.id=" + std::to_string(bystander.pid())});
        EXPECT_TRUE(snapshotUntil(watch, [&](const std::vector<int>& seen) { return has(seen, liar.pid()); }, pids))
            << "the recorder itself, pid " << liar.pid() << ", seen " << ::testing::PrintToString(pids);
        EXPECT_FALSE(has(pids, bystander.pid())) << "the claimed pid";
        liar.kill();
        EXPECT_TRUE(snapshotUntil(watch, [&](const std::vector<int>& seen) { return !has(seen, liar.pid()); }, pids))
            << "the recorder that went, pid " << liar.pid();
    }
    watch.closeInput();
    EXPECT_EQ(watch.wait(5s), 0);
}

// On a PulseAudio daemon, a claim that names no running process of ours is
// never reported, while an honest recorder beside it is.
TEST(ClaimedPid, OnPulseAudioAClaimOfNoProcessIsLeftOut) {
    QUORVEL_REQUIRE_SESSION();
    if (std::system("command -v parec >/dev/null 2>&1") != 0) GTEST_SKIP() << "parec is not installed";
    const int claim = 4194000;
    if (::kill(claim, 0) == 0) GTEST_SKIP() << "a process has that pid here";
    testing::AudioServerScope pulse(testing::AudioServer::pulseaudio);
    Child liar({"parec", "-d", micSource()}, {"PULSE_PROP=application.process.id=" + std::to_string(claim)});
    std::string quoted = std::to_string(claim);  // as pactl prints the property: "4194000"
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    ASSERT_TRUE(testing::eventually([&] {
        return testing::commandOutput("pactl list source-outputs").find(quoted) != std::string::npos;
    })) << "the server never listed the claiming recorder";
    Child honest({"parec", "-d", micSource()});
    std::vector<int> pids;
    EXPECT_TRUE(watchUntil([&](const std::vector<int>& seen) { return has(seen, honest.pid()); }, pids))
        << "the honest recorder, pid " << honest.pid() << ", seen " << ::testing::PrintToString(pids);
    EXPECT_FALSE(has(pids, claim)) << "the claimed pid";
}

}  // namespace
}  // namespace quorvel
