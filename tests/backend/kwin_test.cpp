// Windows from KWin: the list our script sends back, and the whole scripting
// exchange against a fake KWin on a private bus (a well-behaved one of each
// Plasma release, a hung one, and peers that answer in its place).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/kwin/kwin_windows.h"
#include "platform/kwin/window_list.h"
#include "platform/kwin/window_script.h"
#include "support/eventually.h"
#include "support/headless_kwin.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using platform::kwin::KWinWindows;
using platform::kwin::scriptWindows;

TEST(KWinWindowList, VisibleWindowsWithAPidInOrder) {
    auto windows = scriptWindows(R"([
      {"pid":700,"caption":"Standup \"mic\" \u00e9 \u2014 Meet","resourceClass":"org.kde.konsole","minimized":false,"special":false,"x11":false},
      {"pid":701,"caption":"Hidden","resourceClass":"notes","minimized":true,"special":false,"x11":false},
      {"pid":702,"caption":"plasmashell","resourceClass":"plasmashell","minimized":false,"special":true,"x11":false},
      {"pid":0,"caption":"No owner","resourceClass":"xmessage","minimized":false,"special":false,"x11":true},
      {"pid":4294967296,"caption":"Too big","resourceClass":"x","minimized":false,"special":false},
      {"pid":12.5,"caption":"Not whole","resourceClass":"x"},
      {"pid":"800","caption":"A text pid","resourceClass":"x"},
      {"pid":800,"caption":"Recorder","resourceClass":"recorder_window","x11":true},
      {"pid":801,"caption":"\u00ff\ud800","resourceClass":7},
      {"pid":802,"caption":"\ud83c\udfa4 \udc00\\ud800 end\ud800","resourceClass":"x"},
      {"pid":803,"caption":"same <2>\u200e","resourceClass":"x"},
      {"pid":804,"caption":"Chapter <12>","resourceClass":"x"},
      {"pid":805,"caption":"<3>\u200e","resourceClass":"x"}])");
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 7u);
    EXPECT_EQ((*windows)[0].ownerPID, 700);
    EXPECT_EQ((*windows)[0].title, "Standup \"mic\" é — Meet");
    EXPECT_EQ((*windows)[0].appId, "org.kde.konsole");
    EXPECT_FALSE((*windows)[0].xwayland);
    EXPECT_EQ((*windows)[1].ownerPID, 800);
    EXPECT_TRUE((*windows)[1].xwayland);
    EXPECT_EQ((*windows)[2].ownerPID, 801);
    // A lone surrogate (a title cut mid-character) costs only itself.
    EXPECT_EQ((*windows)[2].title, "\u00ff\ufffd");
    EXPECT_TRUE((*windows)[2].appId.empty());
    EXPECT_EQ((*windows)[3].title, "\U0001F3A4 \ufffd\\ud800 end\ufffd");
    // KWin's " <2>" and mark on a second window of one title go; a title's
    // own brackets stay.
    EXPECT_EQ((*windows)[4].title, "same");
    EXPECT_EQ((*windows)[5].title, "Chapter <12>");
    EXPECT_EQ((*windows)[6].title, "<3>\u200e");
}

TEST(KWinWindowList, OtherTextsAreNoList) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& text : {std::string(""), std::string("{}"), std::string("[{\"pid\":1}"),
                                    std::string("[[{\"pid\":1}]]"), deep})
        EXPECT_EQ(scriptWindows(text), std::nullopt) << text.substr(0, 20);
    auto empty = scriptWindows("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(KWinWindowScript, RepliesOnlyToPlainNames) {
    platform::kwin::ScriptReply reply{":1.42", "/quorvel/audio/WindowList", "quorvel.audio.WindowList", "Windows",
                                      "0123abcd"};
    auto text = platform::kwin::windowScript(reply);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"(callDBus(":1.42", "/quorvel/audio/WindowList", "quorvel.audio.WindowList", "Windows", "0123abcd", )"),
              std::string::npos) << *text;
    for (auto bad : {std::string("\"); evil(); (\""), std::string("a b"), std::string(), std::string("x\n")}) {
        auto changed = reply;
        changed.token = bad;
        EXPECT_EQ(platform::kwin::windowScript(changed), std::nullopt) << bad;
    }
}

TEST(KWinWindowScript, ThePrivateFileIsOursAloneAndGoesAway) {
    auto parent = std::filesystem::temp_directory_path();
    std::string path;
    {
        platform::kwin::ScriptFile file(parent, "print(1);\n");
        ASSERT_FALSE(file.path().empty());
        path = file.path();
        struct stat folder {};
        ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "print(1);\n");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
    platform::kwin::ScriptFile nowhere("/nonexistent-folder", "x");
    EXPECT_TRUE(nowhere.path().empty());
}

// A private dbus-daemon, stopped on destruction.
class PrivateBus {
public:
    PrivateBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=unix:tmpdir=/tmp"}) {
        if (auto line = daemon_.readLine(10s)) address_ = *line;
    }
    const std::string& address() const { return address_; }

private:
    Child daemon_;
    std::string address_;
};

// Another peer on the bus that calls the agent's callback.
void callBack(GDBusConnection* connection, const std::string& name, const std::string& token,
              const std::string& windows) {
    g_dbus_connection_call(connection, name.c_str(), KWinWindows::kObjectPath, KWinWindows::kInterface, "Windows",
                           g_variant_new("(ss)", token.c_str(), windows.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
}

// KWin's scripting interface as Plasma 5.27 and 6 show it: loadScript,
// unloadScript, and a script object to run at "/<id>" (5) or
// "/Scripting/Script<id>" (6). Running a script reads its file and answers
// as `behaviour` says, on a thread and main context of its own.
class FakeKWin {
public:
    enum class Behaviour { Answer, Silent, ImpostorOnly, ImpostorThenAnswer, StaleToken };

    FakeKWin(const std::string& address, bool plasma6, Behaviour behaviour, std::string list)
        : plasma6_(plasma6), behaviour_(behaviour), list_(std::move(list)) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        g_main_context_push_thread_default(context_);
        auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        kwin_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        impostor_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        if (kwin_) {
            GVariant* owned = g_dbus_connection_call_sync(
                kwin_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.kde.KWin", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, nullptr);
            if (owned) g_variant_unref(owned);
            node_ = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.kde.kwin.Scripting'>"
                "<method name='loadScript'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                "<arg type='i' direction='out'/></method>"
                "<method name='unloadScript'><arg type='s' direction='in'/><arg type='b' direction='out'/></method>"
                "</interface><interface name='org.kde.kwin.Script'><method name='run'/></interface></node>",
                nullptr);
            static const GDBusInterfaceVTable vtable{&FakeKWin::onCall, nullptr, nullptr, {}};
            g_dbus_connection_register_object(kwin_, "/Scripting", node_->interfaces[0], &vtable, this, nullptr,
                                              nullptr);
        }
        g_main_context_pop_thread_default(context_);
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~FakeKWin() {
        // Quit from inside the loop: a quit sent before the thread has
        // started running it would be forgotten and the join would hang.
        g_main_context_invoke(
            context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
            loop_);
        thread_.join();
        for (auto* connection : {kwin_, impostor_})
            if (connection) {
                g_dbus_connection_close_sync(connection, nullptr, nullptr);
                g_object_unref(connection);
            }
        if (node_) g_dbus_node_info_unref(node_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    bool ready() const { return kwin_ && impostor_; }
    int loads() const { return loads_; }
    std::vector<std::string> unloaded() {
        std::lock_guard lock(mutex_);
        return unloaded_;
    }
    std::string scriptPath() {
        std::lock_guard lock(mutex_);
        return scriptPath_;
    }

private:
    static void onCall(GDBusConnection* connection, const char*, const char* path, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeKWin*>(data);
        std::string name = method;
        if (name == "loadScript") {
            const char* file = nullptr;
            const char* plugin = nullptr;
            g_variant_get(parameters, "(&s&s)", &file, &plugin);
            int id = self->loads_++;
            {
                std::lock_guard lock(self->mutex_);
                self->scriptPath_ = file;
            }
            std::string objectPath = self->plasma6_ ? "/Scripting/Script" + std::to_string(id) : "/" + std::to_string(id);
            static const GDBusInterfaceVTable vtable{&FakeKWin::onCall, nullptr, nullptr, {}};
            g_dbus_connection_register_object(connection, objectPath.c_str(), self->node_->interfaces[1], &vtable,
                                              self, nullptr, nullptr);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", id));
        } else if (name == "unloadScript") {
            const char* plugin = nullptr;
            g_variant_get(parameters, "(&s)", &plugin);
            {
                std::lock_guard lock(self->mutex_);
                self->unloaded_.push_back(plugin);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            self->run(path);
        }
    }

    void run(const std::string&) {
        std::ifstream in(scriptPath());
        std::stringstream text;
        text << in.rdbuf();
        std::smatch found;
        std::string script = text.str();
        static const std::regex call(R"re(callDBus\("([^"]+)", "[^"]+", "[^"]+", "[^"]+", "([^"]+)")re");
        if (!std::regex_search(script, found, call)) return;
        std::string name = found[1], token = found[2];
        const std::string madeUp = R"([{"pid":666,"caption":"Made up","resourceClass":"x"}])";
        switch (behaviour_) {
            case Behaviour::Answer: callBack(kwin_, name, token, list_); break;
            case Behaviour::Silent: break;
            case Behaviour::ImpostorOnly: callBack(impostor_, name, token, madeUp); break;
            case Behaviour::ImpostorThenAnswer:
                callBack(impostor_, name, token, madeUp);
                callBack(kwin_, name, token, list_);
                break;
            case Behaviour::StaleToken: callBack(kwin_, name, "00" + token.substr(2), list_); break;
        }
    }

    bool plasma6_;
    Behaviour behaviour_;
    std::string list_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* kwin_ = nullptr;
    GDBusConnection* impostor_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::thread thread_;
    std::atomic<int> loads_{0};
    std::mutex mutex_;
    std::vector<std::string> unloaded_;
    std::string scriptPath_;
};

const std::string kList = R"([{"pid":4321,"caption":"Weekly sync \u2014 Room","resourceClass":"org.kde.kdenlive","minimized":false,"special":false,"x11":false},
  {"pid":4322,"caption":"Tucked away","resourceClass":"notes","minimized":true,"special":false,"x11":false}])";

struct Release {
    const char* name;
    bool plasma6;
};

// The fake KWin runs in this process: it passes for KWin here.
bool thisProcessIsKWin(int32_t pid) { return pid == ::getpid(); }

class KWinExchange : public ::testing::TestWithParam<Release> {};

TEST_P(KWinExchange, TheScriptsAnswerIsTheListAndTheScriptIsGoneAfter) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "needs dbus-daemon";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    FakeKWin kwin(bus.address(), GetParam().plasma6, FakeKWin::Behaviour::Answer, kList);
    ASSERT_TRUE(kwin.ready());
    // Generous: the machine running the tests may be busy.
    KWinWindows source(bus.address(), std::filesystem::temp_directory_path(), 5s, 10s, &thisProcessIsKWin);
    for (int round = 0; round < 2; ++round) {
        auto windows = source.windows();
        ASSERT_TRUE(windows) << "round " << round;
        ASSERT_EQ(windows->size(), 1u);
        EXPECT_EQ((*windows)[0].ownerPID, 4321);
        EXPECT_EQ((*windows)[0].title, "Weekly sync — Room");
        EXPECT_EQ((*windows)[0].appId, "org.kde.kdenlive");
        EXPECT_FALSE(std::filesystem::exists(kwin.scriptPath()));
    }
    EXPECT_EQ(kwin.loads(), 2);
    ASSERT_TRUE(eventually([&] { return kwin.unloaded().size() == 2; }));
    EXPECT_EQ(kwin.unloaded()[0].rfind("quorvel-windows-", 0), 0u);
    EXPECT_NE(kwin.unloaded()[0], kwin.unloaded()[1]);
}

INSTANTIATE_TEST_SUITE_P(Plasma, KWinExchange, ::testing::Values(Release{"Plasma5", false}, Release{"Plasma6", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    FakeKWin::Behaviour behaviour;
};

class KWinRefusal : public ::testing::TestWithParam<Refusal> {};

// No list but KWin's own answer to this query counts; without one the query
// gives up, and the script is unloaded all the same.
TEST_P(KWinRefusal, GivesNoList) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "needs dbus-daemon";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    FakeKWin kwin(bus.address(), true, GetParam().behaviour, kList);
    ASSERT_TRUE(kwin.ready());
    KWinWindows source(bus.address(), std::filesystem::temp_directory_path(), 1s, 10s, &thisProcessIsKWin);
    EXPECT_EQ(source.windows(), std::nullopt);
    EXPECT_EQ(kwin.loads(), 1);
    EXPECT_TRUE(eventually([&] { return kwin.unloaded().size() == 1; }));
    // It let the query run out: it is not asked again for a while.
    EXPECT_EQ(source.windows(), std::nullopt);
    EXPECT_EQ(kwin.loads(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, KWinRefusal,
    ::testing::Values(Refusal{"Silent", FakeKWin::Behaviour::Silent},
                      Refusal{"AnotherPeerAnswers", FakeKWin::Behaviour::ImpostorOnly},
                      Refusal{"StaleToken", FakeKWin::Behaviour::StaleToken}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KWinExchange, AnotherPeersListIsRefusedAndKWinsTaken) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "needs dbus-daemon";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    FakeKWin kwin(bus.address(), false, FakeKWin::Behaviour::ImpostorThenAnswer, kList);
    ASSERT_TRUE(kwin.ready());
    KWinWindows source(bus.address(), std::filesystem::temp_directory_path(), 5s, 10s, &thisProcessIsKWin);
    auto windows = source.windows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ((*windows)[0].ownerPID, 4321);
}

// Any client may take KWin's name: one whose process is not kwin_wayland or
// kwin_x11 is given no script and its list is not believed.
TEST(KWinExchange, AClientWithKWinsNameThatIsNotKWinIsNotAsked) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "needs dbus-daemon";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    FakeKWin kwin(bus.address(), true, FakeKWin::Behaviour::Answer, kList);
    ASSERT_TRUE(kwin.ready());
    KWinWindows source(bus.address(), std::filesystem::temp_directory_path(), 5s);  // the real check
    EXPECT_EQ(source.windows(), std::nullopt);
    EXPECT_EQ(kwin.loads(), 0);
}

// The desktop is the one the session names; KDE_SESSION_VERSION and
// DESKTOP_SESSION count only when XDG_CURRENT_DESKTOP is unset.
TEST(KWinSession, TheDesktopTheSessionNames) {
    struct Case {
        const char* currentDesktop;
        const char* kdeVersion;
        const char* desktopSession;
        bool plasma;
    } cases[] = {
        {"KDE", nullptr, nullptr, true},         {"ubuntu:KDE", nullptr, nullptr, true},
        {"GNOME", "6", "plasma", false},         {"sway", nullptr, nullptr, false},
        {nullptr, "5", nullptr, true},           {nullptr, nullptr, "plasmawayland", true},
        {nullptr, nullptr, "plasma", true},      {nullptr, nullptr, "gnome", false},
        {nullptr, nullptr, nullptr, false},
    };
    const char* names[] = {"XDG_CURRENT_DESKTOP", "KDE_SESSION_VERSION", "DESKTOP_SESSION"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                                                        : std::nullopt);
    for (const auto& c : cases) {
        const char* values[] = {c.currentDesktop, c.kdeVersion, c.desktopSession};
        for (int i = 0; i < 3; ++i)
            values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
        EXPECT_EQ(platform::kwin::plasmaSession(), c.plasma)
            << (c.currentDesktop ? c.currentDesktop : "-") << " " << (c.kdeVersion ? c.kdeVersion : "-") << " "
            << (c.desktopSession ? c.desktopSession : "-");
    }
    for (int i = 0; i < 3; ++i) saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
}

TEST(KWinExchange, NoKWinOrNoBusGivesNoList) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "needs dbus-daemon";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    KWinWindows alone(bus.address(), std::filesystem::temp_directory_path(), 5s);
    EXPECT_EQ(alone.windows(), std::nullopt);
    KWinWindows nowhere("unix:path=/nonexistent/bus", std::filesystem::temp_directory_path(), 5s);
    EXPECT_EQ(nowhere.windows(), std::nullopt);
    KWinWindows unset("", std::filesystem::temp_directory_path(), 5s);
    EXPECT_EQ(unset.windows(), std::nullopt);
}

// A bus that takes the connection and never says a word: the query still
// ends, and the bus is then left alone for a while.
TEST(KWinExchange, AHungBusGivesNoList) {
    std::string folder = std::filesystem::temp_directory_path() / ("quorvel-hung-bus-" + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    std::string path = folder + "/bus";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    {
        KWinWindows source("unix:path=" + path, folder, 300ms);
        EXPECT_EQ(source.windows(), std::nullopt);
        EXPECT_EQ(source.windows(), std::nullopt);
    }
    ::close(listener);
    std::filesystem::remove_all(folder);
}

bool hasWindow(const std::vector<platform::NativeWindow>& windows, int pid, const std::string& title) {
    for (const auto& window : windows)
        if (window.ownerPID == pid && window.title == title) return true;
    return false;
}

std::string describe(const std::vector<platform::NativeWindow>& windows) {
    std::string text;
    for (const auto& window : windows) text += std::to_string(window.ownerPID) + " [" + window.title + "]\n";
    return text;
}

TEST(KWinExchange, WindowsOfARealHeadlessKWin) {
    if (!headlessKWinPossible()) GTEST_SKIP() << "needs kwin_wayland, Xwayland, dbus-daemon and xdpyinfo";
    if (run({"/usr/bin/python3", "-c", "import gi; gi.require_version('Gtk', '3.0')"}).status != 0)
        GTEST_SKIP() << "needs GTK 3 for python3 (python3-gi, gir1.2-gtk-3.0)";
    HeadlessKWin kwin;
    ASSERT_TRUE(kwin.running()) << kwin.problem();
    auto environment = kwin.clientEnvironment();
    environment.push_back("GDK_BACKEND=wayland");
    environment.push_back("NO_AT_BRIDGE=1");  // no accessibility bus to start and stop
    const std::string nativeTitle = "Native \u00e9 \u2014 window";
    Child native({"/usr/bin/python3", QUORVEL_TEST_DATA "/wayland_window.py", nativeTitle}, environment);
    ASSERT_EQ(native.readLine(30s), "window") << native.takeErr();
    Child x11({QUORVEL_RECORDER_WINDOW, "--no-record", "--title=Under Xwayland"}, environment);
    ASSERT_EQ(x11.readLine(30s), "window") << x11.takeErr();
    // KWin numbers a second window of the same title in its caption.
    Child twin({QUORVEL_RECORDER_WINDOW, "--no-record", "--title=Under Xwayland"}, environment);
    ASSERT_EQ(twin.readLine(30s), "window") << twin.takeErr();

    KWinWindows source(kwin.busAddress(), std::filesystem::temp_directory_path(), 5s);
    std::vector<platform::NativeWindow> last;
    EXPECT_TRUE(eventually([&] {
        last = source.windows().value_or(std::vector<platform::NativeWindow>{});
        return hasWindow(last, native.pid(), nativeTitle) && hasWindow(last, x11.pid(), "Under Xwayland") &&
               hasWindow(last, twin.pid(), "Under Xwayland");
    }, 30s)) << describe(last);
    for (const auto& window : last) {
        if (window.ownerPID == native.pid()) {
            EXPECT_FALSE(window.xwayland);
            EXPECT_EQ(window.appId, "wayland_window.py");  // GTK's app_id: the program's name
        }
        if (window.ownerPID == x11.pid()) {
            EXPECT_TRUE(window.xwayland);
        }
    }
}

}  // namespace
}  // namespace quorvel::testing
