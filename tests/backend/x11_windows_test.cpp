// The X11 desktop backend's window list against the session's Xvfb and
// window manager, and against a display of its own that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/eventually.h"
#include "backend/x11_test_display.h"
#include "platform/x11/x11_desktop.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using platform::WindowInfo;
using platform::x11::X11Desktop;

std::string describe(const std::optional<std::vector<WindowInfo>>& windows) {
    if (!windows) return "(no list)";
    std::ostringstream text;
    for (const auto& window : *windows) {
        text << "[";
        if (window.ownerPID) text << *window.ownerPID;
        text << " ";
        if (window.name) text << '"' << *window.name << '"';
        text << "] ";
    }
    return text.str();
}

size_t countTitled(const std::optional<std::vector<WindowInfo>>& windows, int64_t pid, const std::string& title) {
    size_t count = 0;
    if (windows)
        for (const auto& window : *windows)
            if (window.ownerPID == pid && window.name == title) ++count;
    return count;
}

class SessionDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        ASSERT_TRUE(display.ok()) << "the session's X display cannot be reached";
    }
    void TearDown() override {
        for (xcb_window_t window : made) display.destroy(window);
        for (xcb_window_t window : made) eventually([&] { return !display.managed(window); }, std::chrono::seconds(2));
    }
    xcb_window_t make() {
        made.push_back(display.create());
        return made.back();
    }

    // Reads the window list until `wanted` holds; `windows` keeps the last list read.
    template <typename Wanted>
    bool listedUntil(Wanted wanted) {
        return eventually([&] {
            windows = desktop.onScreenWindows();
            return wanted();
        });
    }

    TestDisplay& display = sessionDisplay();
    X11Desktop desktop;
    std::vector<xcb_window_t> made;
    std::optional<std::vector<WindowInfo>> windows;
};

// How a window carries its title, and what the backend must make of it.
struct TitleCase {
    const char* label;
    const char* property;
    const char* type;
    std::string bytes;
    std::string expected;
};

class WindowTitles : public SessionDisplay, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(WindowTitles, DecodesEveryEncodingToUTF8) {
    const TitleCase& test = GetParam();
    xcb_window_t window = make();
    display.setText(window, test.property, test.type, test.bytes);
    display.map(window);
    EXPECT_TRUE(listedUntil([&] { return countTitled(windows, getpid(), test.expected) == 1; })) << describe(windows);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, WindowTitles,
    ::testing::Values(
        TitleCase{"NetWmNameUTF8", "_NET_WM_NAME", "UTF8_STRING", "Grüße \"q\" \\ \t 日本", "Grüße \"q\" \\ \t 日本"},
        TitleCase{"WmNameLatin1", "WM_NAME", "STRING", "Gr\xfc\xdf" "e caf\xe9", "Grüße café"},
        // ISO 2022: ESC - F selects Greek (ISO 8859-7) for the right half.
        TitleCase{"WmNameCompoundText", "WM_NAME", "COMPOUND_TEXT", "Hi \x1b-F\xc1\xe8\xde\xed\xe1", "Hi Αθήνα"},
        TitleCase{"WmNameUTF8", "WM_NAME", "UTF8_STRING", "Ünïcode", "Ünïcode"},
        TitleCase{"InvalidUTF8Repaired", "_NET_WM_NAME", "UTF8_STRING", "ab\xff" "c", "ab\xef\xbf\xbd" "c"},
        TitleCase{"EmptyTitle", "_NET_WM_NAME", "UTF8_STRING", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SessionDisplay, NetWmNameWinsOverWmName) {
    xcb_window_t window = make();
    display.setText(window, "WM_NAME", "STRING", "legacy");
    display.setText(window, "_NET_WM_NAME", "UTF8_STRING", "modern ✓");
    display.map(window);
    EXPECT_TRUE(listedUntil([&] { return countTitled(windows, getpid(), "modern ✓") == 1; })) << describe(windows);
    EXPECT_EQ(countTitled(windows, getpid(), "legacy"), 0u);
}

TEST_F(SessionDisplay, WindowWithoutTitleHasNoName) {
    xcb_window_t window = make();
    display.map(window);
    EXPECT_TRUE(listedUntil([&] {
        if (!windows) return false;
        for (const auto& info : *windows)
            if (info.ownerPID == getpid() && !info.name) return true;
        return false;
    })) << describe(windows);
}

// The server's idea of the owner beats a _NET_WM_PID that lies.
TEST_F(SessionDisplay, OwnerComesFromTheServerNotFromNetWmPid) {
    xcb_window_t window = make();
    display.setText(window, "_NET_WM_NAME", "UTF8_STRING", "owned");
    display.setValues(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {1});
    display.map(window);
    EXPECT_TRUE(listedUntil([&] { return countTitled(windows, getpid(), "owned") == 1; })) << describe(windows);
    EXPECT_EQ(countTitled(windows, 1, "owned"), 0u);
}

TEST_F(SessionDisplay, OwnerOfAnotherProcessWindow) {
    Child recorder({QUORVEL_RECORDER_WINDOW, "--no-record", "--title=other process"});
    ASSERT_EQ(recorder.readLine(std::chrono::seconds(10)), "window");
    EXPECT_TRUE(listedUntil([&] { return countTitled(windows, recorder.pid(), "other process") == 1; }))
        << describe(windows);
}

// Desktop elements and minimised windows are not on screen.
struct HiddenCase {
    const char* label;
    std::vector<std::string> windowType;
    bool minimise;
};

class HiddenWindows : public SessionDisplay, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenWindows, AreLeftOut) {
    const HiddenCase& test = GetParam();
    xcb_window_t shown = make();
    display.setText(shown, "_NET_WM_NAME", "UTF8_STRING", "shown");
    xcb_window_t hidden = make();
    display.setText(hidden, "_NET_WM_NAME", "UTF8_STRING", "hidden");
    if (!test.windowType.empty()) display.setAtoms(hidden, "_NET_WM_WINDOW_TYPE", test.windowType);
    display.map(shown);
    display.map(hidden);
    if (test.minimise) {
        // Seen first, so its disappearance is the minimising's doing.
        ASSERT_TRUE(listedUntil([&] { return countTitled(windows, getpid(), "hidden") == 1; })) << describe(windows);
        display.minimise(hidden);
    }
    EXPECT_TRUE(listedUntil([&] {
        return countTitled(windows, getpid(), "shown") == 1 && countTitled(windows, getpid(), "hidden") == 0;
    })) << describe(windows);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HiddenWindows,
                         ::testing::Values(HiddenCase{"Minimised", {}, true},
                                           HiddenCase{"Dock", {"_NET_WM_WINDOW_TYPE_DOCK"}, false},
                                           HiddenCase{"Desktop", {"_NET_WM_WINDOW_TYPE_DESKTOP"}, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Windows created and destroyed all the time, on another connection, while
// the list is read: never a crash, never a title that was not set.
TEST_F(SessionDisplay, WindowsVanishingMidQuery) {
    std::atomic<bool> stop{false};
    // Connected here: libXau's file name is one static buffer, so two
    // connections must not be opened at the same time.
    TestDisplay other;
    desktop.onScreenWindows();
    std::thread churn([&] {
        while (!stop) {
            std::vector<xcb_window_t> windows;
            for (int i = 0; i < 20; ++i) {
                windows.push_back(other.create());
                other.setText(windows.back(), "_NET_WM_NAME", "UTF8_STRING", "churn");
                xcb_map_window(other.connection(), windows.back());
            }
            other.sync();
            for (xcb_window_t window : windows) xcb_destroy_window(other.connection(), window);
            other.sync();
        }
    });
    size_t lists = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        auto windows = desktop.onScreenWindows();
        ASSERT_TRUE(windows.has_value());
        for (const auto& window : *windows)
            if (window.ownerPID == getpid()) {
                EXPECT_EQ(window.name.value_or("churn"), "churn");
            }
        ++lists;
    }
    stop = true;
    churn.join();
    EXPECT_GT(lists, 10u);
}

TEST(NoDisplay, NoWindowsAndNoRegularApplications) {
    X11Desktop desktop{std::string()};
    auto windows = desktop.onScreenWindows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_TRUE(windows->empty());
    EXPECT_TRUE(desktop.runningApplications().empty());
    auto self = desktop.runningApplication(getpid());
    EXPECT_FALSE(self && self->regular);
}

// A display of our own, without a window manager, that we end mid-use.
// -noreset: the server must not wipe our windows when a probe disconnects.
class OwnServer : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        ASSERT_TRUE(start(std::nullopt));
    }
    void TearDown() override { stopServer(); }

    bool start(std::optional<int> number) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        server = fork();
        if (server == 0) {
            close(fds[0]);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            std::string fd = std::to_string(fds[1]);
            if (number) {
                std::string name = std::to_string(*number);
                name.insert(name.begin(), ':');
                execlp("Xvfb", "Xvfb", name.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr);
            } else {
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24",
                       nullptr);
            }
            _exit(127);
        }
        close(fds[1]);
        if (!number) {
            // The number and its line feed may come in two writes: read up to the line feed.
            std::string number;
            char c = 0;
            while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
            close(fds[0]);
            if (number.empty()) return false;
            displayNumber = std::atoi(number.c_str());
        } else {
            close(fds[0]);
            displayNumber = *number;
        }
        name = std::to_string(displayNumber);
        name.insert(name.begin(), ':');
        return eventually([&] { return TestDisplay(name.c_str()).ok(); });
    }
    void stopServer() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = -1;
    }

    pid_t server = -1;
    int displayNumber = 0;
    std::string name;
};

TEST_F(OwnServer, WithoutWindowManagerListsViewableTopLevelWindows) {
    X11Desktop desktop{name};
    TestDisplay display(name.c_str());
    xcb_window_t plain = display.create();
    display.setText(plain, "_NET_WM_NAME", "UTF8_STRING", "plain");
    xcb_window_t popup = display.create(true);
    display.setText(popup, "_NET_WM_NAME", "UTF8_STRING", "popup");
    xcb_window_t unmapped = display.create();
    display.setText(unmapped, "_NET_WM_NAME", "UTF8_STRING", "unmapped");
    display.map(plain);
    display.map(popup);
    auto windows = desktop.onScreenWindows();
    EXPECT_EQ(countTitled(windows, getpid(), "plain"), 1u) << describe(windows);
    EXPECT_EQ(countTitled(windows, getpid(), "popup"), 0u) << describe(windows);
    EXPECT_EQ(countTitled(windows, getpid(), "unmapped"), 0u) << describe(windows);
    // No window manager, no taskbar: no regular applications.
    EXPECT_TRUE(desktop.runningApplications().empty());
}

size_t openDescriptors() {
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return size_t(std::distance(begin(entries), end(entries)));
}

// The desktop's connections to a server that died are given back: a
// session whose X server restarts now and then must not run out of files.
TEST_F(OwnServer, ServerGoingAwayAndComingBack) {
    X11Desktop desktop{name};
    size_t connected = 0;
    {
        TestDisplay display(name.c_str());
        xcb_window_t window = display.create();
        display.setText(window, "WM_NAME", "COMPOUND_TEXT", "before");
        display.map(window);
        auto windows = desktop.onScreenWindows();
        ASSERT_EQ(countTitled(windows, getpid(), "before"), 1u) << describe(windows);
        connected = openDescriptors();
        stopServer();
    }
    for (int i = 0; i < 3; ++i) {
        auto windows = desktop.onScreenWindows();
        EXPECT_TRUE(!windows || windows->empty());
        EXPECT_TRUE(desktop.runningApplications().empty());
    }
    ASSERT_TRUE(start(displayNumber));
    TestDisplay display(name.c_str());
    xcb_window_t window = display.create();
    display.setText(window, "WM_NAME", "COMPOUND_TEXT", "after");
    display.map(window);
    auto windows = desktop.onScreenWindows();
    EXPECT_EQ(countTitled(windows, getpid(), "after"), 1u) << describe(windows);
    EXPECT_EQ(openDescriptors(), connected);
}

}  // namespace
}  // namespace quorvel::testing
