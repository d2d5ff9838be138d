// "-watch" and "-list" under a headless GNOME Shell with the project's Shell
// extension: a native Wayland terminal whose command records from the
// virtual microphone, launched in its own app scope as a desktop launches
// apps, and an XWayland client that records, each listed once with its
// exact title.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/app_scope.h"
#include "support/headless_gnome_shell.h"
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

// The extension's form this shell loads: ES modules from GNOME 45 on.
std::string extensionFolder() {
    int version = testing::gnomeShellMajorVersion();
    return std::string(QUORVEL_SOURCE_DIR) + "/data/gnome-shell/" +
           (version >= 45 ? "quorvel-windows@quorvel" : "quorvel-windows-legacy@quorvel");
}

std::vector<std::string> withEnvironment(const std::vector<std::string>& environment,
                                         const std::vector<std::string>& command) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// Waits for a line of the child that says `word`.
bool announced(Child& child, const std::string& word, std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        auto line = child.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) return false;
        if (*line == word) return true;
    }
    return false;
}

TEST(GnomeShell, RecordingNativeAndXWaylandWindowsAreListedOnceWithTheirTitles) {
    QUORVEL_REQUIRE_SESSION();
    if (!testing::headlessGnomeShellPossible() || ::access("/usr/bin/foot", X_OK) != 0)
        GTEST_SKIP() << "needs root, gnome-shell, dbus-daemon, foot, setpriv and a user nobody";
    testing::HeadlessGnomeShell shell(extensionFolder());
    ASSERT_TRUE(shell.ready()) << shell.problem();
    AppScope scope("app-foot-" + std::to_string(getpid()) + ".scope");
    if (scope.path().empty()) GTEST_SKIP() << "cannot create an app scope here";
    auto environment = shell.clientEnvironment();

    const std::string nativeTitle = "Standup \"mic\" \u00e9 \u2014 foot";
    Child foot({"sh", "-c",
                "echo $$ > " + scope.path() + "/cgroup.procs && exec foot -T '" + nativeTitle +
                    "' sh -c 'exec parec -d " + micSource() + " >/dev/null'"},
               environment);
    const std::string xTitle = "Retro \\ call \u65e5\u672c";
    Child xclient(withEnvironment(environment, {QUORVEL_RECORDER_WINDOW, "--title=" + xTitle}));
    ASSERT_TRUE(announced(xclient, "window", 20s)) << "the XWayland client showed no window: " << xclient.takeErr();

    Child watch(withEnvironment(environment, {testing::agentPath(), "-watch", "-EveryMs", "250"}));
    std::map<std::string, int> seen;  // title -> entries in the line that had both
    std::string last;
    auto deadline = Clock::now() + 40s;
    while (seen.empty() && Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        last = *line;
        std::map<std::string, int> titles;
        auto document = nlohmann::json::parse(*line);
        for (const auto& entry : document["windows"]) {
            if (entry["title"] == nativeTitle && entry["root"] == foot.pid()) ++titles[nativeTitle];
            if (entry["title"] == xTitle && entry["root"] == xclient.pid()) ++titles[xTitle];
        }
        if (titles.size() == 2) seen = titles;
    }
    ASSERT_FALSE(seen.empty()) << "the two windows never showed together; last: " << last;
    EXPECT_EQ(seen[nativeTitle], 1) << last;
    EXPECT_EQ(seen[xTitle], 1) << "the XWayland window is in both lists, and must be listed once: " << last;
    watch.closeInput();
    EXPECT_EQ(watch.wait(5s), 0);

    testing::RunOptions options;
    options.env = environment;
    auto list = testing::runAgent({"-list"}, options);
    std::map<int, int> rows;
    for (const auto& line : testing::splitLines(list.out)) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) ++rows[std::stoi(line.substr(0, tab))];
    }
    EXPECT_EQ(rows[foot.pid()], 1) << list.out;
    EXPECT_EQ(rows[xclient.pid()], 1) << list.out;
}

}  // namespace
}  // namespace quorvel
