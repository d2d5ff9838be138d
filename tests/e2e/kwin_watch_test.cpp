// "-watch" and "-list" under a headless KWin (Plasma 5.27): a native Wayland
// window recording from the virtual microphone, launched in its own app
// scope as a desktop launches apps, and an X11 recorder under Xwayland, which
// both KWin and the X server list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/app_scope.h"
#include "support/headless_kwin.h"
#include "support/process_runner.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using Clock = std::chrono::steady_clock;

std::string micSource() {
    const char* name = std::getenv("QUORVEL_MIC_SOURCE");
    return name ? name : "vmic";
}

bool gtkForPython() {
    return testing::run({"/usr/bin/python3", "-c", "import gi; gi.require_version('Gtk', '3.0')"}).status == 0;
}

// Waits for `word` on the child's stdout.
bool announced(Child& child, const std::string& word, std::chrono::seconds limit = 30s) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        auto line = child.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) return false;
        if (*line == word) return true;
    }
    return false;
}

int count(const nlohmann::json& document, const std::string& title, int root) {
    int found = 0;
    for (const auto& entry : document["windows"])
        if (entry["title"] == title && entry["root"] == root) ++found;
    return found;
}

TEST(KWin, NativeAndXwaylandRecordersAreListedOnceWithTheirTitles) {
    QUORVEL_REQUIRE_SESSION();
    if (!testing::headlessKWinPossible()) GTEST_SKIP() << "needs kwin_wayland, Xwayland, dbus-daemon and xdpyinfo";
    if (!gtkForPython()) GTEST_SKIP() << "needs GTK 3 for python3 (python3-gi, gir1.2-gtk-3.0)";
    testing::HeadlessKWin kwin;
    ASSERT_TRUE(kwin.running()) << kwin.problem();
    testing::AppScope scope("app-quorvel-gtk-" + std::to_string(getpid()) + ".scope");
    if (scope.path().empty()) GTEST_SKIP() << "cannot create an app scope here";
    auto environment = kwin.clientEnvironment();

    const std::string nativeTitle = "Standup \"mic\" \u00e9 \u2014 Plasma";
    auto nativeEnvironment = environment;
    nativeEnvironment.push_back("GDK_BACKEND=wayland");
    nativeEnvironment.push_back("NO_AT_BRIDGE=1");  // no accessibility bus to start and stop
    Child native({"sh", "-c",
                  "echo $$ > " + scope.path() + "/cgroup.procs && exec /usr/bin/python3 " QUORVEL_TEST_DATA
                  "/wayland_window.py \"$0\" \"$1\"",
                  nativeTitle, micSource()},
                 nativeEnvironment);
    ASSERT_TRUE(announced(native, "window")) << native.takeErr();

    const std::string x11Title = "Retro \u00e9 under Xwayland";
    Child x11({QUORVEL_RECORDER_WINDOW, "--title=" + x11Title}, environment);
    ASSERT_TRUE(announced(x11, "window")) << x11.takeErr();

    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {testing::agentPath(), "-watch", "-EveryMs", "250"});
    Child watch(argv);
    std::optional<nlohmann::json> seen;
    std::string last;
    auto deadline = Clock::now() + 40s;
    while (!seen && Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        last = *line;
        auto document = nlohmann::json::parse(*line);
        if (count(document, nativeTitle, native.pid()) > 0 && count(document, x11Title, x11.pid()) > 0)
            seen = document;
    }
    ASSERT_TRUE(seen) << "both windows never showed; last: " << last << "\n" << watch.takeErr();
    // The X11 window is in KWin's list and in the X server's: listed once.
    EXPECT_EQ(count(*seen, x11Title, x11.pid()), 1) << seen->dump();
    EXPECT_EQ(count(*seen, nativeTitle, native.pid()), 1) << seen->dump();
    watch.closeInput();
    EXPECT_EQ(watch.wait(5s), 0);

    testing::RunOptions options;
    options.env = environment;
    auto list = testing::runAgent({"-list"}, options);
    bool nativeListed = false, x11Listed = false;
    for (const auto& line : testing::splitLines(list.out)) {
        if (line.rfind(std::to_string(native.pid()) + "\t", 0) == 0) nativeListed = true;
        if (line.rfind(std::to_string(x11.pid()) + "\t", 0) == 0) x11Listed = true;
    }
    EXPECT_TRUE(nativeListed) << list.out;
    EXPECT_TRUE(x11Listed) << list.out;
}

}  // namespace
}  // namespace quorvel
