// Running applications on X11: which are regular, their identifiers from
// /proc and their names from desktop entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/eventually.h"
#include "backend/x11_test_display.h"
#include "platform/x11/app_identifier.h"
#include "platform/x11/x11_desktop.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using platform::RunningApplication;
using platform::x11::appIdFromUnitName;
using platform::x11::X11Desktop;

struct UnitCase {
    std::string unit;
    std::optional<std::string> id;
};

class UnitNames : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitNames, GiveTheAppId) { EXPECT_EQ(appIdFromUnitName(GetParam().unit), GetParam().id); }

INSTANTIATE_TEST_SUITE_P(
    DesktopConvention, UnitNames,
    ::testing::Values(UnitCase{"app-org.chromium.Chromium-4242.scope", "org.chromium.Chromium"},
                      UnitCase{"app-gnome-org.gnome.Terminal-1234.scope", "org.gnome.Terminal"},
                      UnitCase{"app-flatpak-org.mozilla.firefox-99.scope", "org.mozilla.firefox"},
                      UnitCase{"app-gnome-google\\x2dchrome-77.scope", "google-chrome"},
                      UnitCase{"app-org.gnome.Nautilus.service", "org.gnome.Nautilus"},
                      UnitCase{"app-gnome-org.gnome.Evince@a1b2.service", "org.gnome.Evince"},
                      UnitCase{"vte-spawn-5f3c.scope", std::nullopt}, UnitCase{"session-2.scope", std::nullopt},
                      UnitCase{"app.slice", std::nullopt}, UnitCase{"app--1.scope", std::nullopt},
                      UnitCase{"user@1000.service", std::nullopt}));

std::optional<RunningApplication> find(const std::vector<RunningApplication>& applications, int32_t pid) {
    for (const auto& application : applications)
        if (application.processIdentifier == pid) return application;
    return std::nullopt;
}

// Window kinds and whether they make their owner a regular application.
struct RegularCase {
    const char* label;
    std::vector<std::string> types;
    bool transient;
    bool skipTaskbar;
    bool regular;
};

class RegularWindows : public ::testing::TestWithParam<RegularCase> {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        ASSERT_TRUE(display.ok());
    }
    void TearDown() override {
        if (window == XCB_WINDOW_NONE) return;
        display.destroy(window);
        eventually([&] { return !display.managed(window); }, std::chrono::seconds(2));
    }
    TestDisplay& display = sessionDisplay();
    X11Desktop desktop;
    xcb_window_t window = XCB_WINDOW_NONE;
};

TEST_P(RegularWindows, DecideTheOwnersPresence) {
    const RegularCase& test = GetParam();
    window = display.create();
    display.setText(window, "_NET_WM_NAME", "UTF8_STRING", test.label);
    if (!test.types.empty()) display.setAtoms(window, "_NET_WM_WINDOW_TYPE", test.types);
    if (test.transient) display.setValues(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, {display.root()});
    if (test.skipTaskbar) display.setAtoms(window, "_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR"});
    display.map(window);
    ASSERT_TRUE(eventually([&] { return display.managed(window); }));
    auto listed = find(desktop.runningApplications(), getpid());
    EXPECT_EQ(listed.has_value(), test.regular);
    if (listed) {
        EXPECT_TRUE(listed->regular);
    }
    auto single = desktop.runningApplication(getpid());
    EXPECT_EQ(single && single->regular, test.regular);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegularWindows,
                         ::testing::Values(RegularCase{"Normal", {"_NET_WM_WINDOW_TYPE_NORMAL"}, false, false, true},
                                           RegularCase{"Untyped", {}, false, false, true},
                                           RegularCase{"UntypedTransient", {}, true, false, false},
                                           RegularCase{"SkipsTaskbar", {"_NET_WM_WINDOW_TYPE_NORMAL"}, false, true, false},
                                           RegularCase{"Dialog", {"_NET_WM_WINDOW_TYPE_DIALOG"}, false, false, false},
                                           RegularCase{"Utility", {"_NET_WM_WINDOW_TYPE_UTILITY"}, false, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Processes identified through their environment, named from a desktop
// entry written into the session's data directory.
class DesktopEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (!data) return;
        std::filesystem::create_directories(std::string(data) + "/applications");
        entryPath() = std::string(data) + "/applications/quorvel-probe.desktop";
        std::ofstream(entryPath()) << "[Desktop Entry]\nType=Application\nName=Quorvel Probe\n"
                                      "Name[de]=Quorvel-Sonde\nExec=/bin/true\nStartupWMClass=RecorderWindow\n";
    }
    static void TearDownTestSuite() {
        if (!entryPath().empty()) std::filesystem::remove(entryPath());
    }
    static std::string& entryPath() {
        static std::string path;
        return path;
    }
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        ASSERT_FALSE(entryPath().empty()) << "XDG_DATA_HOME is not set";
    }

    // A process whose GIO launch variables name it, or an ancestor (pidValue "1").
    static std::unique_ptr<Child> launched(const std::string& pidValue) {
        return std::make_unique<Child>(
            std::vector<std::string>{"/bin/sh", "-c", "export GIO_LAUNCHED_DESKTOP_FILE_PID=" + pidValue + "; exec sleep 60"},
            std::vector<std::string>{"GIO_LAUNCHED_DESKTOP_FILE=" + entryPath()});
    }
    static std::unique_ptr<Child> chromeDesktop(const std::string& value) {
        return std::make_unique<Child>(std::vector<std::string>{"sleep", "60"},
                                       std::vector<std::string>{"CHROME_DESKTOP=" + value});
    }

    // The application record of `pid` once it has a display name, checked to
    // be the probe's entry; nothing when it never gets one.
    std::optional<RunningApplication> identifiedAsProbe(int pid) {
        std::optional<RunningApplication> application;
        bool named = eventually([&] {
            application = desktop.runningApplication(pid);
            return application && application->localizedName;
        });
        if (!named) return std::nullopt;
        EXPECT_EQ(application->bundleIdentifier, "quorvel-probe");
        EXPECT_EQ(application->localizedName, "Quorvel Probe");
        return application;
    }

    X11Desktop desktop;
};

TEST_F(DesktopEntries, GioLaunchedProcessHasTheEntrysIdAndName) {
    auto child = launched("$$");
    auto application = identifiedAsProbe(child->pid());
    ASSERT_TRUE(application);
    EXPECT_FALSE(application->regular);
}

TEST_F(DesktopEntries, NameFollowsTheUsersLanguage) {
    auto child = launched("$$");
    const char* before = std::getenv("LANGUAGE");
    std::string saved = before ? before : "";
    setenv("LANGUAGE", "de_DE", 1);
    std::optional<RunningApplication> application;
    bool found = eventually([&] {
        application = desktop.runningApplication(child->pid());
        return application && application->localizedName == "Quorvel-Sonde";
    });
    if (before)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    EXPECT_TRUE(found) << (application && application->localizedName ? *application->localizedName : "(none)");
}

TEST_F(DesktopEntries, InheritedLaunchVariablesDoNotIdentify) {
    auto child = launched("1");
    ASSERT_TRUE(eventually([&] { return desktop.runningApplication(child->pid()) == std::nullopt; }));
    // A process without identifier and window is no application; a vanished one neither.
    EXPECT_FALSE(desktop.runningApplication(child->pid()).has_value());
    child->kill();
    EXPECT_FALSE(desktop.runningApplication(child->pid()).has_value());
}

TEST_F(DesktopEntries, ChromeDesktopIdentifies) {
    auto child = chromeDesktop("quorvel-probe.desktop");
    EXPECT_TRUE(identifiedAsProbe(child->pid()));
}

TEST_F(DesktopEntries, WindowClassFindsTheEntry) {
    Child window({QUORVEL_RECORDER_WINDOW, "--no-record", "--title=probe window"});
    ASSERT_EQ(window.readLine(std::chrono::seconds(10)), "window");
    std::optional<RunningApplication> application;
    ASSERT_TRUE(eventually([&] {
        application = desktop.runningApplication(window.pid());
        return application && application->regular && application->localizedName;
    }));
    EXPECT_FALSE(application->bundleIdentifier.has_value());
    EXPECT_EQ(application->localizedName, "Quorvel Probe");
    auto listed = find(desktop.runningApplications(), window.pid());
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->localizedName, "Quorvel Probe");
}

TEST_F(DesktopEntries, ByIdentifierIgnoresCaseInPidOrder) {
    auto first = chromeDesktop("quorvel-probe.desktop");
    auto second = chromeDesktop("quorvel-probe.desktop");
    auto other = chromeDesktop("something-else.desktop");
    std::vector<RunningApplication> applications;
    ASSERT_TRUE(eventually([&] {
        applications = desktop.runningApplications("QUORVEL-Probe");
        return applications.size() == 2;
    })) << applications.size();
    std::vector<int32_t> expected{first->pid(), second->pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(applications[0].processIdentifier, expected[0]);
    EXPECT_EQ(applications[1].processIdentifier, expected[1]);
    EXPECT_TRUE(desktop.runningApplications("no-such-application").empty());
    EXPECT_TRUE(desktop.runningApplications("").empty());
}

}  // namespace
}  // namespace quorvel::testing
