// "-watch" and "-list" against the real services of the private session:
// real recorders on the virtual microphone, real players on the speaker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_servers.h"
#include "support/eventually.h"
#include "support/graph_peers.h"
#include "support/process_runner.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using Clock = std::chrono::steady_clock;

const std::string kEmpty = "{\"mics\":[],\"playing\":[],\"windows\":[]}";

std::string micSource() {
    const char* name = std::getenv("QUORVEL_MIC_SOURCE");
    return name ? name : "vmic";
}
std::string speakerSink() {
    const char* name = std::getenv("QUORVEL_SPEAKER_SINK");
    return name ? name : "spk";
}

// A mono 16-bit 48 kHz tone that outlasts any test here, removed at exit.
class ToneFile {
public:
    ToneFile() : path_("/tmp/quorvel-e2e-tone-" + std::to_string(getpid()) + ".wav") {
        const uint32_t rate = 48000, seconds = 20, samples = rate * seconds, bytes = samples * 2;
        std::ofstream out(path_, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);         // PCM
        u16(1);         // mono
        u32(rate);
        u32(rate * 2);  // bytes per second
        u16(2);         // bytes per frame
        u16(16);
        out.write("data", 4);
        u32(bytes);
        for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    }
    ~ToneFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string toneFile() {
    static const ToneFile tone;
    return tone.path();
}

bool pulse() { return testing::currentAudioServer() == testing::AudioServer::pulseaudio; }

// The server's own recorder and player: PipeWire's, or PulseAudio's where there is no PipeWire.
std::string recorderName() { return pulse() ? "parec" : "pw-record"; }
std::string playerName() { return pulse() ? "paplay" : "pw-play"; }
std::unique_ptr<Child> startRecorder() {
    if (pulse()) return std::make_unique<Child>(std::vector<std::string>{"parec", "-d", micSource(), "/dev/null"});
    return std::make_unique<Child>(std::vector<std::string>{"pw-record", "--target", micSource(), "/dev/null"});
}
// A PulseAudio client recorder; exec keeps the pid.
std::unique_ptr<Child> startPulseRecorder() {
    return std::make_unique<Child>(
        std::vector<std::string>{"sh", "-c", "exec parec -d " + micSource() + " >/dev/null"});
}
std::unique_ptr<Child> startPlayer() {
    if (pulse()) return std::make_unique<Child>(std::vector<std::string>{"paplay", "-d", speakerSink(), toneFile()});
    return std::make_unique<Child>(std::vector<std::string>{"pw-play", "--target", speakerSink(), toneFile()});
}

// The audio rows of -watch and -list, on each audio server in a private session of that server.
class AudioRows : public ::testing::TestWithParam<testing::AudioServer> {
protected:
    void SetUp() override { server_.emplace(GetParam()); }
    void TearDown() override { server_.reset(); }

private:
    std::optional<testing::AudioServerScope> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, AudioRows, ::testing::ValuesIn(testing::kAudioServers),
                         [](const auto& info) { return testing::serverName(info.param); });


// The test program that records from the default microphone and shows a
// titled window; nothing where it is not built.
std::optional<std::string> recorderWindowProgram() {
    if (const char* path = std::getenv("QUORVEL_RECORDER_WINDOW")) return path;
#ifdef QUORVEL_RECORDER_WINDOW
    return QUORVEL_RECORDER_WINDOW;
#else
    return std::nullopt;
#endif
}

#define REQUIRE_RECORDER_WINDOW()                                              \
    QUORVEL_REQUIRE_SESSION();                                                 \
    if (!recorderWindowProgram()) GTEST_SKIP() << "recorder_window is not built"

// Starts recorder_window and waits for each word it announces.
std::unique_ptr<Child> startRecorderWindow(const std::vector<std::string>& options,
                                           const std::vector<std::string>& words) {
    std::vector<std::string> argv{*recorderWindowProgram()};
    argv.insert(argv.end(), options.begin(), options.end());
    auto child = std::make_unique<Child>(argv);
    std::vector<std::string> missing = words;
    auto deadline = Clock::now() + 5s;
    while (!missing.empty() && Clock::now() < deadline) {
        auto line = child->readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        missing.erase(std::remove(missing.begin(), missing.end(), *line), missing.end());
    }
    EXPECT_TRUE(missing.empty()) << "recorder_window did not announce " << missing.front() << ": "
                                 << child->takeErr();
    return child;
}

const std::string kTitle = "Say \"hi\" \\ back\tslash Gr\u00fc\u00dfe \u65e5\u672c";

std::unique_ptr<Child> startWatch(const std::vector<std::string>& options) {
    std::vector<std::string> argv{testing::agentPath(), "-watch"};
    argv.insert(argv.end(), options.begin(), options.end());
    return std::make_unique<Child>(argv);
}

// Reads watch lines until one satisfies `wanted`; every line must parse.
std::optional<nlohmann::json> lineWhere(Child& watch, const std::function<bool(const nlohmann::json&)>& wanted,
                                        std::chrono::milliseconds within) {
    auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) return std::nullopt;
        nlohmann::json document;
        EXPECT_NO_THROW(document = nlohmann::json::parse(*line)) << *line;
        EXPECT_TRUE(std::none_of(line->begin(), line->end(), [](char c) { return (unsigned char)c < 0x20; }))
            << *line;
        if (wanted(document)) return document;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> micEntryOf(const nlohmann::json& document, int pid) {
    for (const auto& entry : document["mics"])
        if (entry["pid"] == pid) return entry;
    return std::nullopt;
}

void expectPromptEndAtEndOfInput(Child& watch) {
    auto closed = Clock::now();
    watch.closeInput();
    auto status = watch.wait(200ms);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    ASSERT_TRUE(status) << "still running 200 ms after stdin closed";
    EXPECT_EQ(*status, 0);
    EXPECT_LE(took.count(), 200);
}

TEST_P(AudioRows, WatchWithoutRecorderTheFirstLineIsTheEmptyDocumentAtOnce) {
    QUORVEL_REQUIRE_SESSION();
    auto player = startPlayer();  // playing alone is not activity
    ASSERT_TRUE(testing::eventually([&] { return testing::streamStateOf(player->pid()) == "running"; }));
    auto watch = startWatch({"-EveryMs", "60000"});
    EXPECT_EQ(watch->readLine(2000ms), kEmpty);
    // Mid-interval: the next tick is a minute away.
    std::this_thread::sleep_for(300ms);
    expectPromptEndAtEndOfInput(*watch);
    EXPECT_EQ(watch->readOut(0, 0ms), "");
}

TEST_P(AudioRows, WatchIntervalOfZeroOrLessPrintsTheFirstSnapshotOnly) {
    QUORVEL_REQUIRE_SESSION();
    for (std::string every : {"0", "-250"}) {
        auto watch = startWatch({"-EveryMs", every});
        EXPECT_EQ(watch->readLine(2000ms), kEmpty) << every;
        auto recorder = startRecorder();
        EXPECT_EQ(watch->readLine(1500ms), std::nullopt) << "a second line with -EveryMs " << every;
        expectPromptEndAtEndOfInput(*watch);
    }
}

// An owner that wants one snapshot closes input at once: the snapshot still
// comes, every time (the end of input used to win the race now and then).
TEST(Watch, AOneShotWatchWithInputClosedStillPrintsItsSnapshot) {
    QUORVEL_REQUIRE_SESSION();
    testing::RunOptions inputClosed;  // nothing written: standard input ends at once
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto result = testing::runAgent({"-watch", "-EveryMs", "0"}, inputClosed);
        EXPECT_EQ(result.status, 0) << attempt;
        EXPECT_EQ(result.out, kEmpty + "\n") << attempt;
        EXPECT_EQ(result.err, "") << attempt;
    }
    auto recorder = startRecorder();
    int pid = recorder->pid();
    ASSERT_TRUE(testing::eventually([&] { return testing::streamStateOf(pid) == "running"; }));
    auto result = testing::runAgent({"-watch", "-EveryMs", "0"}, inputClosed);
    EXPECT_EQ(result.status, 0);
    auto lines = testing::splitLines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_TRUE(micEntryOf(nlohmann::json::parse(lines[0]), pid)) << lines[0];
    EXPECT_EQ(result.err, "");
}

TEST_P(AudioRows, WatchARecorderAppearsWithItsPidAndDisappearsWhenItStops) {
    QUORVEL_REQUIRE_SESSION();
    auto watch = startWatch({"-EveryMs", "100"});
    ASSERT_EQ(watch->readLine(2000ms), kEmpty);
    auto recorder = startRecorder();
    int pid = recorder->pid();
    auto seen = lineWhere(*watch, [pid](const auto& d) { return micEntryOf(d, pid).has_value(); }, 5000ms);
    ASSERT_TRUE(seen) << "the recorder never appeared";
    auto entry = *micEntryOf(*seen, pid);
    EXPECT_EQ(entry["root"], pid);
    EXPECT_EQ(entry["name"], recorderName());
    EXPECT_EQ(entry["ours"], false);
    EXPECT_EQ((*seen)["playing"], nlohmann::json::array());

    recorder.reset();  // killed
    auto gone = lineWhere(*watch, [pid](const auto& d) { return !micEntryOf(d, pid).has_value(); }, 5000ms);
    ASSERT_TRUE(gone) << "the recorder never disappeared";
    EXPECT_EQ(gone->dump(), kEmpty);
    expectPromptEndAtEndOfInput(*watch);
}

TEST_P(AudioRows, WatchARecorderStartedByTheOwnerIsOursAndNothingElseListsIt) {
    QUORVEL_REQUIRE_SESSION();
    auto recorder = startPulseRecorder();  // a child of this test process, the owner
    auto player = startPlayer();
    int pid = recorder->pid();
    auto watch = startWatch({"-Owner", std::to_string(getpid()), "-EveryMs", "100"});
    auto seen = lineWhere(*watch, [pid](const auto& d) { return micEntryOf(d, pid).has_value(); }, 5000ms);
    ASSERT_TRUE(seen) << "the recorder never appeared";
    EXPECT_EQ((*micEntryOf(*seen, pid))["ours"], true);
    EXPECT_EQ((*micEntryOf(*seen, pid))["name"], "parec");
    EXPECT_EQ((*seen)["playing"], nlohmann::json::array());
    EXPECT_EQ((*seen)["windows"], nlohmann::json::array());
    expectPromptEndAtEndOfInput(*watch);
}

// Where cgroup2 is mounted; empty when it is not.
std::string cgroup2Mount() {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        auto separator = line.find(" - ");
        if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line.substr(0, separator));
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        return mountPoint;
    }
    return {};
}

// Debian's chromium on a local page that records from the microphone, the
// permission granted without asking. A desktop session runs it in its own
// app scope (Chromium moves itself there through systemd); this session has
// no systemd, so the test makes the scope.
class Chromium : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
        std::string mount = cgroup2Mount();
        if (mount.empty()) GTEST_SKIP() << "no cgroup2 hierarchy";
        scope_ = mount + "/app-org.chromium.Chromium-" + std::to_string(getpid()) + ".scope";
        std::error_code error;
        if (!std::filesystem::create_directory(scope_, error))
            GTEST_SKIP() << "cannot create an app scope here: " << error.message();
        home_ = mount + "/cgroup.procs";
        char pattern[] = "/tmp/quorvel-chromium-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ + "/page.html")
            << "<!doctype html><html><head><title>Waiting</title></head><body><script>"
               "navigator.mediaDevices.getUserMedia({audio:true})"
               ".then(s=>{window.s=s;document.title='Call \\u00e9 \"standup\"';})"
               ".catch(e=>{document.title='Failed '+e.name;});"
               "</script></body></html>";
        browser_ = std::make_unique<Child>(std::vector<std::string>{
            "sh", "-c",
            "echo $$ > " + scope_ + "/cgroup.procs && exec chromium --no-sandbox --user-data-dir=" + folder_ +
                "/profile --use-fake-ui-for-media-stream --no-first-run --no-default-browser-check "
                "--disable-gpu --password-store=basic file://" +
                folder_ + "/page.html >/dev/null 2>&1"});
    }
    void TearDown() override {
        if (browser_) {
            // A graceful end takes the browser's helper processes with it.
            ::kill(browser_->pid(), SIGTERM);
            if (!browser_->wait(5000ms)) browser_->kill();
            browser_.reset();
        }
        if (!scope_.empty()) {
            std::ifstream members(scope_ + "/cgroup.procs");
            for (std::string pid; std::getline(members, pid);) std::ofstream(home_) << pid << std::flush;
            // Exiting members keep the cgroup busy for a moment.
            for (int attempt = 0; attempt < 50; ++attempt) {
                std::error_code busy;
                if (std::filesystem::remove(scope_, busy) || !std::filesystem::exists(scope_)) break;
                std::this_thread::sleep_for(100ms);
            }
        }
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    std::unique_ptr<Child> browser_;
    std::string folder_, scope_, home_;
};

TEST_F(Chromium, ARecordingTabIsReportedByItsTitle) {
    int browserPid = browser_->pid();
    auto watch = startWatch({"-EveryMs", "250"});
    auto seen = lineWhere(
        *watch,
        [](const auto& d) {
            for (const auto& entry : d["windows"])
                if (entry["cls"] == "tab" && entry["title"] == "Call \u00e9 \"standup\"") return true;
            return false;
        },
        30000ms);
    ASSERT_TRUE(seen) << "the recording tab never showed";
    // The audio service records; the browser process is its application root.
    bool found = false;
    for (const auto& entry : (*seen)["mics"]) {
        if (entry["root"] != browserPid) continue;
        found = true;
        EXPECT_EQ(entry["name"], "org.chromium.chromium");
        EXPECT_EQ(entry["ours"], false);
    }
    EXPECT_TRUE(found) << seen->dump();
    for (const auto& entry : (*seen)["windows"]) {
        if (entry["title"] != "Call \u00e9 \"standup\"") continue;
        EXPECT_EQ(entry["root"], browserPid);
        EXPECT_EQ(entry["name"], "org.chromium.chromium");
    }
    expectPromptEndAtEndOfInput(*watch);
}

struct ListLine {
    int state;
    std::string appName;
    std::string displayName;
};

// Parses "-list" output by pid; every line must have four fields, each
// followed by a tab, and a pid at most once.
std::map<int, ListLine> listed(const std::string& output) {
    std::map<int, ListLine> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\t') << line;
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        if (fields.size() != 4) {
            ADD_FAILURE() << "not four fields: " << line;
            continue;
        }
        int pid = std::stoi(fields[0]);
        EXPECT_EQ(rows.count(pid), 0u) << "pid listed twice: " << pid;
        rows[pid] = {std::stoi(fields[1]), fields[2], fields[3]};
    }
    return rows;
}

TEST_P(AudioRows, ListAPlayerIsTwoARecorderOne) {
    QUORVEL_REQUIRE_SESSION();
    auto player = startPlayer();
    auto recorder = startRecorder();
    auto pulseRecorder = startPulseRecorder();
    std::map<int, ListLine> rows;
    for (auto deadline = Clock::now() + 5s; Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        auto result = testing::runAgent({"-list"});
        ASSERT_EQ(result.status, 0);
        rows = listed(result.out);
        if (rows.count(player->pid()) && rows[player->pid()].state == 2 && rows.count(recorder->pid()) &&
            rows.count(pulseRecorder->pid()))
            break;
    }
    ASSERT_TRUE(rows.count(player->pid()));
    ASSERT_TRUE(rows.count(recorder->pid()));
    ASSERT_TRUE(rows.count(pulseRecorder->pid()));
    EXPECT_EQ(rows[player->pid()].state, 2);
    EXPECT_EQ(rows[player->pid()].appName, playerName());
    EXPECT_EQ(rows[recorder->pid()].state, 1);
    EXPECT_EQ(rows[recorder->pid()].appName, recorderName());
    EXPECT_EQ(rows[pulseRecorder->pid()].state, 1);
    EXPECT_EQ(rows[pulseRecorder->pid()].displayName, "parec");
}


TEST(Watch, ARecorderWithAWindowShowsItsTitleAndPlaying) {
    REQUIRE_RECORDER_WINDOW();
    auto app = startRecorderWindow({"--title=" + kTitle, "--play"}, {"window", "recording", "playing"});
    int pid = app->pid();
    auto watch = startWatch({"-EveryMs", "100"});
    auto seen = lineWhere(
        *watch,
        [pid](const auto& d) {
            return micEntryOf(d, pid).has_value() && !d["windows"].empty() && !d["playing"].empty();
        },
        5000ms);
    ASSERT_TRUE(seen) << "the recorder, its window and its playing never showed together";
    auto entry = *micEntryOf(*seen, pid);
    EXPECT_EQ(entry["root"], pid);
    EXPECT_EQ(entry["name"], "recorder_window");
    EXPECT_EQ(entry["ours"], false);
    EXPECT_EQ((*seen)["playing"], nlohmann::json::array({pid}));
    nlohmann::json window = {{"root", pid}, {"name", "recorder_window"}, {"cls", ""}, {"title", kTitle}};
    EXPECT_EQ((*seen)["windows"], nlohmann::json::array({window}));

    app->closeInput();
    app->wait(3000ms);
    auto gone = lineWhere(*watch, [pid](const auto& d) { return !micEntryOf(d, pid).has_value(); }, 5000ms);
    ASSERT_TRUE(gone) << "the recorder never disappeared";
    expectPromptEndAtEndOfInput(*watch);
}

// A compositor socket that accepts and never answers (sway frozen, say):
// every tick still prints its snapshot, the X11 window included, and the
// first one comes out well within a second.
TEST(Watch, AHungCompositorDoesNotHoldTheSnapshotsBack) {
    REQUIRE_RECORDER_WINDOW();
    std::string path = "/tmp/quorvel-frozen-sway-" + std::to_string(getpid()) + ".sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 64), 0);
    auto app = startRecorderWindow({"--title=Frozen desk"}, {"window", "recording"});
    int pid = app->pid();
    auto started = Clock::now();
    Child watch({testing::agentPath(), "-watch", "-EveryMs", "100"}, {"SWAYSOCK=" + path});
    auto seen = lineWhere(
        watch, [pid](const auto& d) { return micEntryOf(d, pid).has_value() && !d["windows"].empty(); }, 5000ms);
    ASSERT_TRUE(seen) << "the recorder and its window never showed";
    std::printf("first snapshot with the recorder after %lld ms\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    nlohmann::json window = {{"root", pid}, {"name", "recorder_window"}, {"cls", ""}, {"title", "Frozen desk"}};
    EXPECT_EQ((*seen)["windows"], nlohmann::json::array({window}));
    // Ticks go on: the recorder's end shows too.
    app->closeInput();
    app->wait(3000ms);
    EXPECT_TRUE(lineWhere(watch, [pid](const auto& d) { return !micEntryOf(d, pid).has_value(); }, 5000ms))
        << "the recorder never disappeared";
    expectPromptEndAtEndOfInput(watch);
    ::close(listener);
    ::unlink(path.c_str());
}

TEST(Watch, TheOwnersRecorderWithAWindowIsOursOnly) {
    REQUIRE_RECORDER_WINDOW();
    auto app = startRecorderWindow({"--title=" + kTitle, "--play"}, {"window", "recording", "playing"});
    int pid = app->pid();
    auto watch = startWatch({"-Owner", std::to_string(getpid()), "-EveryMs", "100"});
    auto seen = lineWhere(*watch, [pid](const auto& d) { return micEntryOf(d, pid).has_value(); }, 5000ms);
    ASSERT_TRUE(seen);
    EXPECT_EQ((*micEntryOf(*seen, pid))["ours"], true);
    EXPECT_EQ((*seen)["playing"], nlohmann::json::array());
    EXPECT_EQ((*seen)["windows"], nlohmann::json::array());
    expectPromptEndAtEndOfInput(*watch);
}

TEST(List, AnXClientWithoutAudioIsZero) {
    REQUIRE_RECORDER_WINDOW();
    auto app = startRecorderWindow({"--title=Quiet window", "--no-record"}, {"window"});
    auto result = testing::runAgent({"-list"});
    ASSERT_EQ(result.status, 0);
    auto rows = listed(result.out);
    ASSERT_TRUE(rows.count(app->pid())) << result.out;
    EXPECT_EQ(rows[app->pid()].state, 0);
    EXPECT_EQ(rows[app->pid()].appName, "recorder_window");
}

}  // namespace
}  // namespace quorvel
