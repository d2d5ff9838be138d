// Windows from sway: the get_tree answer, the IPC against a real headless
// sway and a hung one, and the merge with the X11 list.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/eventually.h"
#include "fakes/fake_desktop.h"
#include "platform/real/merged_desktop.h"
#include "platform/sway/sway_tree.h"
#include "platform/sway/sway_windows.h"
#include "support/headless_sway.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using platform::NativeWindow;

// What sway 1.7 answers, cut down: an output with a tiled native window and
// a floating XWayland one, and a window in the scratchpad.
const char* kTree = R"({"id":1,"type":"root","name":"root","nodes":[
  {"id":2,"type":"output","name":"__i3","nodes":[
    {"id":3,"type":"workspace","name":"__i3_scratch","nodes":[],"floating_nodes":[
      {"id":9,"type":"floating_con","name":"Hidden away","pid":900,"app_id":"notes","shell":"xdg_shell","nodes":[]}]}]},
  {"id":4,"type":"output","name":"HEADLESS-1","nodes":[
    {"id":5,"type":"workspace","name":"1","nodes":[
      {"id":6,"type":"con","name":null,"layout":"splitv","nodes":[
        {"id":7,"type":"con","name":"Mic \"check\" \u00e9","pid":700,"app_id":"foot","shell":"xdg_shell","visible":true,"nodes":[]}]}],
     "floating_nodes":[
      {"id":8,"type":"floating_con","name":"Recorder","pid":800,"app_id":null,"shell":"xwayland",
       "window_properties":{"class":"Recorder","instance":"recorder","title":"Recorder"},"nodes":[]}]}]}]})";

TEST(SwayTree, EveryWindowButTheScratchpadsInTreeOrder) {
    auto windows = platform::sway::treeWindows(kTree);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0].ownerPID, 700);
    EXPECT_EQ((*windows)[0].title, "Mic \"check\" é");
    EXPECT_EQ((*windows)[0].appId, "foot");
    EXPECT_FALSE((*windows)[0].xwayland);
    EXPECT_EQ((*windows)[1].ownerPID, 800);
    EXPECT_EQ((*windows)[1].appId, "Recorder");
    EXPECT_TRUE((*windows)[1].xwayland);
}

TEST(SwayTree, OtherTextsAndAbsurdNestingAreNoTree) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& text : {std::string(""), std::string("[]"), std::string("{\"nodes\":"), deep})
        EXPECT_EQ(platform::sway::treeWindows(text), std::nullopt) << text.substr(0, 20);
}

class FakeSource : public platform::NativeWindowSource {
public:
    std::optional<std::vector<NativeWindow>> answer;
    std::optional<std::vector<NativeWindow>> windows() override { return answer; }
};

TEST(MergedDesktop, NativeWindowsJoinTheX11OnesOnceEach) {
    auto x11 = std::make_shared<FakeDesktop>();
    x11->windows = std::vector<platform::WindowInfo>{{800, "Recorder"}, {801, "X only"}};
    auto source = std::make_shared<FakeSource>();
    source->answer = std::vector<NativeWindow>{{700, "foot", "Native", false}, {800, "Recorder", "Recorder", true}};
    platform::MergedDesktop desktop(x11, {source});
    auto windows = desktop.onScreenWindows();
    ASSERT_TRUE(windows);
    std::vector<std::pair<int64_t, std::string>> seen;
    for (const auto& window : *windows) seen.emplace_back(*window.ownerPID, *window.name);
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, std::string>>{{800, "Recorder"}, {801, "X only"}, {700, "Native"}}));

    // Without an X server, the compositor's list alone.
    x11->windows = std::nullopt;
    windows = desktop.onScreenWindows();
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->size(), 2u);
    // Neither answers: no list at all.
    source->answer = std::nullopt;
    platform::MergedDesktop later(x11, {source});
    EXPECT_EQ(later.onScreenWindows(), std::nullopt);
}

TEST(MergedDesktop, OwnersOfNativeWindowsAreRegularApplications) {
    auto x11 = std::make_shared<FakeDesktop>();
    x11->applications = {FakeDesktop::app(801, "org.example.x", "X app", true)};
    auto source = std::make_shared<FakeSource>();
    source->answer = std::vector<NativeWindow>{{700, "foot", "Native", false}, {801, "x", "Also native", false}};
    platform::MergedDesktop desktop(x11, {source});
    auto applications = desktop.runningApplications();
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(applications[0].processIdentifier, 801);
    EXPECT_EQ(applications[1].processIdentifier, 700);
    EXPECT_TRUE(applications[1].regular);
    auto one = desktop.runningApplication(700);
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->regular);
    EXPECT_EQ(desktop.runningApplication(999), std::nullopt);
}

// A compositor that accepts but never answers: no list, and it is not asked
// again for a while (each tick would stall on it otherwise).
TEST(SwayIpc, AHungCompositorIsAskedOnceThenLeftAlone) {
    std::string path = "/tmp/quorvel-hung-sway-" + std::to_string(getpid()) + ".sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    platform::sway::SwayWindows sway(path, std::chrono::milliseconds(100), std::chrono::minutes(5));
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(sway.windows(), std::nullopt);
    int connections = 0;
    for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++connections) ::close(fd);
    EXPECT_EQ(connections, 1);
    ::close(listener);
    ::unlink(path.c_str());
}

// A socket that is gone, or that belongs to nobody we speak to: no list.
TEST(SwayIpc, NoCompositorGivesNoList) {
    platform::sway::SwayWindows gone("/tmp/quorvel-no-such-sway.sock");
    EXPECT_EQ(gone.windows(), std::nullopt);
    platform::sway::SwayWindows notASocket("/etc/hostname");
    EXPECT_EQ(notASocket.windows(), std::nullopt);
}

TEST(SwayIpc, WindowsOfARealHeadlessSway) {
    if (!headlessSwayPossible()) GTEST_SKIP() << "needs root, sway, setpriv and a user nobody";
    if (::access("/usr/bin/foot", X_OK) != 0) GTEST_SKIP() << "foot is not installed";
    HeadlessSway compositor;
    ASSERT_FALSE(compositor.ipcSocket().empty()) << compositor.problem();
    const std::string title = "Foot \"native\" Gr\u00fc\u00dfe";
    Child foot({"foot", "-T", title, "sh", "-c", "read line"}, compositor.clientEnvironment());
    platform::sway::SwayWindows sway(compositor.ipcSocket(), std::chrono::seconds(5));
    std::optional<std::vector<NativeWindow>> windows;
    EXPECT_TRUE(eventually(
        [&] {
            windows = sway.windows();
            if (!windows) return false;
            for (const auto& window : *windows)
                if (window.ownerPID == foot.pid() && window.title == title && window.appId == "foot") return true;
            return false;
        },
        std::chrono::seconds(20)))
        << (windows ? std::to_string(windows->size()) + " windows" : "no answer");
}

}  // namespace
}  // namespace quorvel::testing
