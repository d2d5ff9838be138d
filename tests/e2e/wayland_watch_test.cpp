// "-watch" and "-list" under a headless sway: a native Wayland terminal whose
// command records from the virtual microphone, launched in its own app scope
// as a desktop launches apps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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

TEST(Sway, ARecordingNativeWindowIsListedWithItsTitle) {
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
        for (const auto& entry : document["windows"])
            if (entry["title"] == title && entry["root"] == foot.pid()) seen = document;
    }
    ASSERT_TRUE(seen) << "the terminal's window never showed; last: " << last;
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

}  // namespace
}  // namespace quorvel
