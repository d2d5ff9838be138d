// "-watch" and "-list" under a headless sway: a native Wayland terminal whose
// command records from the virtual microphone, launched in its own app scope
// as a desktop launches apps, and an X11 recorder under sway's Xwayland,
// which both sway and the X server list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/app_scope.h"
#include "support/headless_sway.h"
#include "support/process_runner.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::AppScope;
using testing::Child;
using Clock = std::chrono::steady_clock;

std::string micSource() {
    const char* name = std::getenv("QUORVEL_MIC_SOURCE");
    return name ? name : "vmic";
}

int count(const nlohmann::json& document, const std::string& title, int root) {
    int found = 0;
    for (const auto& entry : document["windows"])
        if (entry["title"] == title && entry["root"] == root) ++found;
    return found;
}

TEST(Sway, RecordingNativeAndXwaylandWindowsAreListedOnceWithTheirTitles) {
    QUORVEL_REQUIRE_SESSION();
    if (!testing::headlessSwayPossible() || ::access("/usr/bin/foot", X_OK) != 0)
        GTEST_SKIP() << "needs root, sway, foot, setpriv and a user nobody";
    testing::HeadlessSway compositor;
    ASSERT_FALSE(compositor.ipcSocket().empty()) << compositor.problem();
    AppScope scope("app-foot-" + std::to_string(getpid()) + ".scope");
    if (scope.path().empty()) GTEST_SKIP() << "cannot create an app scope here";

    const std::string title = "Standup \"mic\" \u00e9 \u2014 foot";
    Child foot({"sh", "-c",
                "echo $$ > " + scope.path() + "/cgroup.procs && exec foot -T '" + title + "' sh -c 'exec parec -d " +
                    micSource() + " >/dev/null'"},
               compositor.clientEnvironment());

    // sway starts Xwayland on its first X11 client.
    const std::string x11Title = "Retro \u00e9 under Xwayland";
    std::unique_ptr<Child> x11;
    if (::access("/usr/bin/Xwayland", X_OK) == 0) {
        ASSERT_FALSE(compositor.xDisplay().empty()) << compositor.problem();
        x11 = std::make_unique<Child>(std::vector<std::string>{QUORVEL_RECORDER_WINDOW, "--title=" + x11Title},
                                      compositor.clientEnvironment());
        auto started = Clock::now();
        std::optional<std::string> word;
        while (word != "window" && Clock::now() < started + 30s) word = x11->readLine(30s);
        ASSERT_EQ(word, "window") << x11->takeErr();
    }

    auto environment = compositor.clientEnvironment();
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {testing::agentPath(), "-watch", "-EveryMs", "250"});
    Child watch(argv);
    std::optional<nlohmann::json> seen;
    std::string last;
    auto deadline = Clock::now() + 30s;
    while (!seen && Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        last = *line;
        auto document = nlohmann::json::parse(*line);
        if (count(document, title, foot.pid()) > 0 && (!x11 || count(document, x11Title, x11->pid()) > 0))
            seen = document;
    }
    ASSERT_TRUE(seen) << "the windows never showed; last: " << last;
    EXPECT_EQ(count(*seen, title, foot.pid()), 1) << seen->dump();
    // The X11 window is in sway's tree and in the X server's list: listed once.
    if (x11) {
        EXPECT_EQ(count(*seen, x11Title, x11->pid()), 1) << seen->dump();
    }
    watch.closeInput();
    EXPECT_EQ(watch.wait(5s), 0);

    testing::RunOptions options;
    options.env = environment;
    auto list = testing::runAgent({"-list"}, options);
    bool listed = false;
    for (const auto& line : testing::splitLines(list.out))
        if (line.rfind(std::to_string(foot.pid()) + "\t", 0) == 0) listed = true;
    EXPECT_TRUE(listed) << list.out;
}

// A terminal, launched in no app scope, runs pw-record through a shell: the
// recorder shows no window of its own, so it is shown by the terminal's.
TEST(Sway, ARecorderWithoutAWindowShowsItsTerminals) {
    QUORVEL_REQUIRE_SESSION();
    if (!testing::headlessSwayPossible() || ::access("/usr/bin/foot", X_OK) != 0)
        GTEST_SKIP() << "needs root, sway, foot, setpriv and a user nobody";
    testing::HeadlessSway compositor;
    ASSERT_FALSE(compositor.ipcSocket().empty()) << compositor.problem();

    const std::string title = "Terminal recording " + std::to_string(getpid());
    // Not exec'd: the shell stays between terminal and recorder.
    Child foot({"foot", "-T", title, "sh", "-c", "pw-record --target " + micSource() + " /dev/null; true"},
               compositor.clientEnvironment());

    auto environment = compositor.clientEnvironment();
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {testing::agentPath(), "-watch", "-EveryMs", "250"});
    Child watch(argv);
    int recorder = 0;
    std::string last;
    auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        last = *line;
        auto document = nlohmann::json::parse(*line);
        recorder = 0;
        for (const auto& entry : document["mics"])
            if (entry["name"] == "pw-record") recorder = entry["root"].get<int>();
        if (recorder && count(document, title, recorder) == 1) break;
    }
    ASSERT_NE(recorder, 0) << "pw-record never recorded; last: " << last;
    EXPECT_EQ(count(nlohmann::json::parse(last), title, recorder), 1) << last;
    watch.closeInput();
    EXPECT_EQ(watch.wait(5s), 0);
}

}  // namespace
}  // namespace quorvel
