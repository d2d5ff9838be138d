// What one -watch tick costs the X11 desktop: the display's windows and each
// process's identity are read once and shared by every recorder, and each
// process's environment once in its life. Counted on stand-ins for the
// display and /proc (no session needed).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

#include "platform/linux/process_environments.h"
#include "platform/x11/desktop_sources.h"
#include "platform/x11/x11_desktop.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using platform::linux_proc::ProcessEnvironments;
using platform::x11::AppIdentity;
using platform::x11::DisplayWindows;
using platform::x11::WindowFacts;
using platform::x11::X11Desktop;

constexpr int32_t kFirstRecorder = 1000;
constexpr int32_t kBrowser = 900;

// A display with one regular window per recorder, and a process table of
// the recorders, a browser and some other processes; it counts every read.
class CountingSources : public platform::x11::DesktopSources {
public:
    explicit CountingSources(int recorders) : recorders_(recorders) {}

    std::optional<DisplayWindows> windows() override {
        ++scans;
        DisplayWindows windows;
        for (int32_t pid = kFirstRecorder; pid < kFirstRecorder + recorders_; ++pid) {
            WindowFacts facts;
            facts.window = uint32_t(pid);
            facts.ownerPID = pid;
            facts.title = "Recorder " + std::to_string(pid);
            facts.regular = true;
            windows.managed.push_back(facts);
            windows.onScreen.push_back(facts);
        }
        return windows;
    }
    AppIdentity identity(int32_t pid) override {
        ++identityReads[pid];
        AppIdentity identity;
        if (pid == kBrowser) identity.id = "chromium";
        return identity;
    }
    std::vector<int32_t> processIDs() override {
        ++listings;
        std::vector<int32_t> pids;
        for (int32_t pid = 1; pid < 300; ++pid) pids.push_back(pid);
        pids.push_back(kBrowser);
        for (int32_t pid = kFirstRecorder; pid < kFirstRecorder + recorders_; ++pid) pids.push_back(pid);
        return pids;
    }
    bool exists(int32_t) override { return true; }

    int scans = 0;
    int listings = 0;
    std::map<int32_t, int> identityReads;

private:
    int recorders_;
};

class TickReads : public ::testing::Test {
protected:
    static constexpr int kRecorders = 30;
    std::shared_ptr<CountingSources> sources = std::make_shared<CountingSources>(kRecorders);
    X11Desktop desktop{sources};

    // What a snapshot asks with thirty recorders that show windows beside a
    // recording browser: each recorder's application, the windows (by the
    // snapshot and the browser's tabs), the browser's processes twice.
    void askAsATickDoes() {
        for (int32_t pid = kFirstRecorder; pid < kFirstRecorder + kRecorders; ++pid) {
            auto application = desktop.runningApplication(pid);
            ASSERT_TRUE(application && application->regular) << pid;
        }
        for (int twice = 0; twice < 2; ++twice) {
            auto windows = desktop.onScreenWindows();
            ASSERT_TRUE(windows);
            EXPECT_EQ(windows->size(), size_t(kRecorders));
            auto browsers = desktop.runningApplications("Chromium");
            ASSERT_EQ(browsers.size(), 1u);
            EXPECT_EQ(browsers[0].processIdentifier, kBrowser);
        }
    }
};

TEST_F(TickReads, EveryRecorderSharesOneReadOfTheWindowsAndOfEachProcess) {
    for (int tick = 1; tick <= 3; ++tick) {
        // A deadline far off: a loaded machine must not end the tick early.
        desktop.limitPeersUntil(std::chrono::steady_clock::now() + 60s);
        askAsATickDoes();
        EXPECT_EQ(sources->scans, tick) << "the window list was read per recorder";
        EXPECT_EQ(sources->listings, tick) << "the process table was listed per question";
        int most = 0;
        for (const auto& [pid, reads] : sources->identityReads) most = std::max(most, reads);
        EXPECT_EQ(most, tick) << "a process's identity was read more than once in a tick";
    }
}

// Outside a tick (a one-shot command, a direct caller) nothing is kept: a
// window that just changed shows at once.
TEST_F(TickReads, OutsideATickEachQuestionReadsAfresh) {
    desktop.onScreenWindows();
    desktop.onScreenWindows();
    EXPECT_EQ(sources->scans, 2);
    // A tick whose deadline has passed keeps nothing either.
    desktop.limitPeersUntil(std::chrono::steady_clock::now() - 1ms);
    desktop.onScreenWindows();
    desktop.onScreenWindows();
    EXPECT_EQ(sources->scans, 4);
}

// A process table whose processes each have an environment and a start time;
// it counts the environment reads.
class Environments : public ::testing::Test {
protected:
    std::map<int32_t, unsigned long long> started{{10, 500}, {11, 600}};
    std::map<int32_t, int> environReads;
    bool settled = true;
    ProcessEnvironments environments{
        {"CHROME_DESKTOP", "GIO_LAUNCHED_DESKTOP_FILE"},
        {[this](int32_t pid) -> std::optional<std::string> {
             ++environReads[pid];
             using namespace std::string_literals;
             return "HOME=/home/a\0CHROME_DESKTOP=chromium-"s + std::to_string(started[pid]) +
                    ".desktop\0NOEQUALS\0CHROME_DESKTOP=later\0"s;
         },
         [this](int32_t pid) -> std::optional<unsigned long long> {
             auto found = started.find(pid);
             if (found == started.end()) return std::nullopt;
             return found->second;
         },
         [this](unsigned long long) { return settled; }}};

    std::string chromeDesktop(int32_t pid) {
        auto variables = environments.of(pid);
        if (!variables) return "<unreadable>";
        auto found = variables->find("CHROME_DESKTOP");
        return found == variables->end() ? "<unset>" : found->second;
    }
};

TEST_F(Environments, EachProcessIsReadOnceInItsLife) {
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
        EXPECT_EQ(chromeDesktop(11), "chromium-600.desktop");
    }
    EXPECT_EQ(environReads[10], 1);
    EXPECT_EQ(environReads[11], 1);
    // Only the variables asked for are kept.
    EXPECT_EQ(environments.of(10)->count("HOME"), 0u);
}

TEST_F(Environments, ALaterProcessWithTheSamePidIsReadAgain) {
    EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
    started[10] = 900;
    EXPECT_EQ(chromeDesktop(10), "chromium-900.desktop");
    EXPECT_EQ(environReads[10], 2);
}

// Just after a fork or a wrapper's exec the environment is still changing,
// under the same pid and start time: a young process is read on each look.
TEST_F(Environments, AProcessIsKeptOnlyOnceItHasSettled) {
    settled = false;
    EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
    EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
    EXPECT_EQ(environReads[10], 2);
    settled = true;
    EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
    EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
    EXPECT_EQ(environReads[10], 3);
}

TEST_F(Environments, AProcessGoneIsNeitherReadNorKept) {
    EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
    started.erase(10);
    EXPECT_EQ(chromeDesktop(10), "<unreadable>");
    environments.keepOnly({11});
    started[10] = 500;  // the same start time: only a kept entry could answer without a read
    EXPECT_EQ(chromeDesktop(10), "chromium-500.desktop");
    EXPECT_EQ(environReads[10], 2);
}

}  // namespace
}  // namespace quorvel::testing
