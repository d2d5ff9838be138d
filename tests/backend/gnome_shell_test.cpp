// Windows from GNOME Shell through the project's extension: the reply, the
// desktop a session names, the processes asked about, and the exchange on a
// private dbus-daemon with stand-in peers: the shell that owns both names
// and answers, a shell that never answers, an answer of another type,
// another client that took the extension's name, and a client that took
// both names but is not gnome-shell.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/gnome/session_bus.h"
#include "platform/gnome/shell_reply.h"
#include "platform/gnome/shell_session.h"
#include "platform/gnome/shell_windows.h"
#include "platform/linux/peer_process.h"
#include "platform/real/merged_desktop.h"
#include "support/eventually.h"
#include "support/process_runner.h"
#include "support/stand_in_shell.h"

namespace quorvel::testing {
namespace {

using platform::NativeWindow;
using namespace std::chrono_literals;

// A reply of the extension: a foot window, a minimised one, an XWayland
// window, a window without a pid, and one whose pid has the wrong type.
GVariant* extensionReply() {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("aa{sv}"));
    g_variant_builder_add_value(&list, shellWindow(700, "foot", "Standup \"call\" \u00e9", false, false));
    g_variant_builder_add_value(&list, shellWindow(701, "notes", "Hidden", true, false));
    g_variant_builder_add_value(&list, shellWindow(800, "Recorder", "Rec", false, true));
    g_variant_builder_add_value(&list, shellWindow(0, "gnome-shell", "No pid", false, false));
    GVariantBuilder odd;
    g_variant_builder_init(&odd, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&odd, "{sv}", "pid", g_variant_new_string("900"));
    g_variant_builder_add(&odd, "{sv}", "title", g_variant_new_string("String pid"));
    g_variant_builder_add_value(&list, g_variant_builder_end(&odd));
    return g_variant_ref_sink(g_variant_new("(aa{sv})", &list));
}

void expectTheVisibleWindows(const std::optional<std::vector<NativeWindow>>& windows) {
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0].ownerPID, 700);
    EXPECT_EQ((*windows)[0].appId, "foot");
    EXPECT_EQ((*windows)[0].title, "Standup \"call\" é");
    EXPECT_FALSE((*windows)[0].xwayland);
    EXPECT_EQ((*windows)[1].ownerPID, 800);
    EXPECT_EQ((*windows)[1].appId, "Recorder");
    EXPECT_TRUE((*windows)[1].xwayland);
}

TEST(ShellReply, VisibleWindowsWithAPidInOrder) {
    GVariant* reply = extensionReply();
    expectTheVisibleWindows(platform::gnome::shellReplyWindows(reply));
    g_variant_unref(reply);
}

TEST(ShellReply, OtherTypesAreNoList) {
    GVariant* strings = g_variant_ref_sink(g_variant_new_parsed("(['a', 'b'],)"));
    GVariant* bare = g_variant_ref_sink(g_variant_new_parsed("@aa{sv} [{'pid': <uint32 5>}]"));
    EXPECT_EQ(platform::gnome::shellReplyWindows(strings), std::nullopt);
    EXPECT_EQ(platform::gnome::shellReplyWindows(bare), std::nullopt);
    EXPECT_EQ(platform::gnome::shellReplyWindows(nullptr), std::nullopt);
    g_variant_unref(strings);
    g_variant_unref(bare);
}

TEST(ShellReply, AtMostTheWindowLimit) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("aa{sv}"));
    for (size_t i = 0; i < platform::gnome::kMaxWindows + 10; ++i)
        g_variant_builder_add_value(&list, shellWindow(uint32_t(1000 + i), "app", "t", false, false));
    GVariant* reply = g_variant_ref_sink(g_variant_new("(aa{sv})", &list));
    auto windows = platform::gnome::shellReplyWindows(reply);
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->size(), platform::gnome::kMaxWindows);
    g_variant_unref(reply);
}

TEST(SessionBusAddress, TheVariableElseTheRuntimeSocketNeverAutolaunch) {
    EXPECT_EQ(platform::gnome::sessionBusAddress("unix:path=/run/user/1000/bus", "/nowhere"),
              "unix:path=/run/user/1000/bus");
    EXPECT_EQ(platform::gnome::sessionBusAddress("autolaunch:", "/nowhere"), std::nullopt);
    EXPECT_EQ(platform::gnome::sessionBusAddress(nullptr, "/nowhere"), std::nullopt);
    EXPECT_EQ(platform::gnome::sessionBusAddress("", nullptr), std::nullopt);
}

// A private session bus (the real dbus-daemon), stopped on destruction.
class PrivateBus {
public:
    PrivateBus() {
        char pattern[] = "/tmp/quorvel-bus-XXXXXX";
        folder_ = mkdtemp(pattern);
        // It dies with the test, also when the test is aborted.
        daemon_ = std::make_unique<Child>(std::vector<std::string>{"setpriv", "--pdeathsig", "KILL", "dbus-daemon",
                                                                   "--session", "--nofork", "--print-address",
                                                                   "--address=unix:path=" + folder_ + "/bus"});
        if (auto line = daemon_->readLine(10s)) address_ = *line;
    }
    ~PrivateBus() {
        daemon_.reset();
        std::filesystem::remove_all(folder_);
    }
    const std::string& address() const { return address_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_, address_;
    std::unique_ptr<Child> daemon_;
};

// The stand-in shell runs in this process: it passes for GNOME Shell here.
bool thisProcessIsTheShell(int32_t pid) { return pid == ::getpid(); }

class ShellWindowsOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "needs dbus-daemon";
        ASSERT_FALSE(bus_.address().empty()) << "the private bus did not start";
        reply_ = extensionReply();
    }
    void TearDown() override {
        if (reply_) g_variant_unref(reply_);
    }
    PrivateBus bus_;
    GVariant* reply_ = nullptr;
};

// What the agent asks about: this test process, whose windows it wants.
std::vector<int32_t> ourProcess() { return {int32_t(::getpid())}; }

TEST_F(ShellWindowsOnABus, TheShellOwningTheExtensionsNameAnswersForTheProcessesAskedAndTheirAncestors) {
    StandInShell shell(bus_.address(), {platform::gnome::kShellBusName, platform::gnome::kExtensionBusName}, reply_);
    ASSERT_TRUE(shell.connected());
    platform::gnome::ShellWindows source(bus_.address(), 10s, 10s, &thisProcessIsTheShell);
    std::vector<int32_t> theReplysOwners{int32_t(::getpid()), 700, 701, 800, 900};
    expectTheVisibleWindows(source.windowsOf(theReplysOwners, {}));
    expectTheVisibleWindows(source.windowsOf(theReplysOwners, {}));  // the connection is kept
    EXPECT_EQ(shell.calls(), 2);
    // A window of a process not asked about is not taken, whatever the shell says.
    auto one = source.windowsOf({int32_t(::getpid()), 800}, {});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].ownerPID, 800);
    auto asked = shell.lastAsked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), uint32_t(::getpid())), 1);
    if (::getppid() > 1) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), uint32_t(::getppid())), 1);
    }
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 1u), 0) << "init is nobody's window";
}

TEST_F(ShellWindowsOnABus, NoProcessToAskAboutIsNoQuestion) {
    StandInShell shell(bus_.address(), {platform::gnome::kShellBusName, platform::gnome::kExtensionBusName}, reply_);
    ASSERT_TRUE(shell.connected());
    platform::gnome::ShellWindows source(bus_.address(), 10s, 10s, &thisProcessIsTheShell);
    for (const auto& windows : {source.windows(), source.windowsOf({}, {})}) {
        ASSERT_TRUE(windows);
        EXPECT_TRUE(windows->empty());
    }
    EXPECT_EQ(shell.calls(), 0);
}

TEST_F(ShellWindowsOnABus, ImpostorsAreNotAsked) {
    // Another client holds the extension's name beside the shell; or one
    // client holds both names but is not the gnome-shell program.
    StandInShell shell(bus_.address(), {platform::gnome::kShellBusName}, nullptr);
    StandInShell impostor(bus_.address(), {platform::gnome::kExtensionBusName}, reply_);
    ASSERT_TRUE(shell.connected() && impostor.connected());
    platform::gnome::ShellWindows beside(bus_.address(), 10s, 10s, &thisProcessIsTheShell);
    EXPECT_EQ(beside.windowsOf(ourProcess(), {}), std::nullopt);
    EXPECT_EQ(impostor.calls(), 0);
    EXPECT_EQ(shell.calls(), 0);

    PrivateBus otherBus;
    ASSERT_FALSE(otherBus.address().empty());
    StandInShell both(otherBus.address(), {platform::gnome::kShellBusName, platform::gnome::kExtensionBusName},
                      reply_);
    ASSERT_TRUE(both.connected());
    platform::gnome::ShellWindows checked(otherBus.address(), 10s);  // the real check: is it gnome-shell?
    EXPECT_EQ(checked.windowsOf(ourProcess(), {}), std::nullopt);
    EXPECT_EQ(both.calls(), 0);
}

TEST_F(ShellWindowsOnABus, NoExtensionNoShellOrAnotherReplyTypeIsNoList) {
    GVariant* strings = g_variant_ref_sink(g_variant_new_parsed("(['a'],)"));
    struct Case {
        const char* name;
        std::vector<std::string> names;
        GVariant* reply;
    } cases[] = {
        {"shell without the extension", {platform::gnome::kShellBusName}, reply_},
        {"no shell at all", {}, reply_},
        {"a reply of another type", {platform::gnome::kShellBusName, platform::gnome::kExtensionBusName}, strings},
    };
    for (const auto& c : cases) {
        StandInShell shell(bus_.address(), c.names, c.reply);
        ASSERT_TRUE(shell.connected()) << c.name;
        platform::gnome::ShellWindows source(bus_.address(), 10s, 10s, &thisProcessIsTheShell);
        EXPECT_EQ(source.windowsOf(ourProcess(), {}), std::nullopt) << c.name;
    }
    g_variant_unref(strings);
}

TEST_F(ShellWindowsOnABus, AHungShellIsAskedOnceThenLeftAlone) {
    StandInShell shell(bus_.address(), {platform::gnome::kShellBusName, platform::gnome::kExtensionBusName}, nullptr);
    ASSERT_TRUE(shell.connected());
    // The limit covers the name lookups before the question too: on a busy
    // machine a short one runs out before the shell is ever asked.
    platform::gnome::ShellWindows source(bus_.address(), 4s, 5min, &thisProcessIsTheShell);
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(source.windowsOf(ourProcess(), {}), std::nullopt);
    EXPECT_TRUE(eventually([&] { return shell.calls() > 0; }));
    EXPECT_EQ(shell.calls(), 1);
}

TEST(ShellWindows, NoBusIsNoList) {
    platform::gnome::ShellWindows source("unix:path=/nonexistent/quorvel/bus", 10s);
    EXPECT_EQ(source.windowsOf(ourProcess(), {}), std::nullopt);
}

TEST(ShellWindows, TheProcessesAskedAboutAreTheGivenOnesAndTheirAncestorsBelowInit) {
    auto asked = platform::gnome::processesToAsk({int32_t(::getpid()), int32_t(::getpid()), 0, -5, 1});
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    EXPECT_EQ(std::count(asked.begin(), asked.end(), uint32_t(::getpid())), 1);
    if (::getppid() > 1) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), uint32_t(::getppid())), 1);
    }
    for (uint32_t pid : asked) EXPECT_GT(pid, 1u);
    EXPECT_TRUE(platform::gnome::processesToAsk({}).empty());
}

TEST(GnomeSession, TheDesktopTheSessionNames) {
    struct Case {
        const char* currentDesktop;
        const char* desktopSession;
        bool gnome;
    } cases[] = {
        {"GNOME", nullptr, true},
        {"ubuntu:GNOME", "ubuntu", true},
        {"GNOME-Classic:GNOME", nullptr, true},
        {"gnome", nullptr, true},
        {"sway", "gnome", false},  // the current desktop wins
        {"KDE", nullptr, false},
        {"GNOMEish", nullptr, false},
        {"", "gnome-xorg", true},
        {nullptr, "ubuntu", true},
        {nullptr, "gnome", true},
        {nullptr, "gnomeish", false},
        {nullptr, "plasma", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::gnome::gnomeSession(c.currentDesktop, c.desktopSession), c.gnome)
            << (c.currentDesktop ? c.currentDesktop : "(unset)") << " / "
            << (c.desktopSession ? c.desktopSession : "(unset)");
}

TEST(PeerProcess, ARunningProcessOfOursByTheNameOfItsExecutable) {
    std::string ourName = platform::linux_proc::executableBaseName(
        std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(platform::linux_proc::ownProcessRuns(::getpid(), {"gnome-shell", ourName}));
    EXPECT_FALSE(platform::linux_proc::ownProcessRuns(::getpid(), {"gnome-shell"}));
    EXPECT_FALSE(platform::linux_proc::ownProcessRuns(0, {ourName}));
    EXPECT_FALSE(platform::linux_proc::ownProcessRuns(-1, {ourName}));
    EXPECT_FALSE(platform::linux_proc::ownProcessRuns(INT32_MAX, {ourName}));
    EXPECT_EQ(platform::linux_proc::executableBaseName("/usr/bin/gnome-shell"), "gnome-shell");
    EXPECT_EQ(platform::linux_proc::executableBaseName("/usr/bin/gnome-shell (deleted)"), "gnome-shell");
    EXPECT_EQ(platform::linux_proc::executableBaseName("gnome-shell"), "gnome-shell");
}

// A source that, like the extension, serves only the processes asked about.
class AskedSource : public platform::NativeWindowSource {
public:
    std::optional<std::vector<NativeWindow>> windows() override { return windowsOf({}, {}); }
    std::optional<std::vector<NativeWindow>> windowsOf(const std::vector<int32_t>& pids,
                                                       platform::PeerDeadline) override {
        asked.push_back(pids);
        std::vector<NativeWindow> windows;
        for (int32_t pid : pids) windows.push_back({pid, "app", "Window of " + std::to_string(pid), false});
        return windows;
    }
    std::vector<std::vector<int32_t>> asked;
};

class NoX11 : public platform::Desktop {
public:
    std::vector<platform::RunningApplication> runningApplications() override { return {}; }
    std::optional<platform::RunningApplication> runningApplication(int32_t) override { return std::nullopt; }
    std::vector<platform::RunningApplication> runningApplications(const std::string&) override { return {}; }
    std::optional<std::vector<platform::WindowInfo>> onScreenWindows() override { return std::nullopt; }
};

TEST(MergedDesktop, SourcesAreAskedAboutTheProcessesNamedAndAnewForOthers) {
    auto source = std::make_shared<AskedSource>();
    platform::MergedDesktop desktop(std::make_shared<NoX11>(), {source});
    desktop.askAbout({700, 500, 700});
    auto windows = desktop.onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ(*(*windows)[0].name, "Window of 500");
    ASSERT_EQ(source->asked.size(), 1u);
    EXPECT_EQ(source->asked[0], (std::vector<int32_t>{500, 700}));
    // Others: asked at once, not given the shared answer about the first.
    desktop.askAbout({900});
    windows = desktop.onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ(*(*windows)[0].name, "Window of 900");
}

}  // namespace
}  // namespace quorvel::testing
