// Windows from GNOME Shell through the project's extension: the reply, and
// the exchange on a private dbus-daemon with stand-in peers: the shell that
// owns both names and answers, a shell that never answers, an answer of
// another type, and another client that took the extension's name.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/gnome/session_bus.h"
#include "platform/gnome/shell_reply.h"
#include "platform/gnome/shell_windows.h"
#include "support/eventually.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using platform::NativeWindow;
using namespace std::chrono_literals;

// One window's dictionary as the extension builds it.
GVariant* window(uint32_t pid, const char* wmClass, const char* title, bool minimized, bool xwayland) {
    GVariantBuilder entry;
    g_variant_builder_init(&entry, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&entry, "{sv}", "pid", g_variant_new_uint32(pid));
    g_variant_builder_add(&entry, "{sv}", "wm-class", g_variant_new_string(wmClass));
    g_variant_builder_add(&entry, "{sv}", "title", g_variant_new_string(title));
    g_variant_builder_add(&entry, "{sv}", "minimized", g_variant_new_boolean(minimized));
    g_variant_builder_add(&entry, "{sv}", "xwayland", g_variant_new_boolean(xwayland));
    return g_variant_builder_end(&entry);
}

// A reply of the extension: a foot window, a minimised one, an XWayland
// window, a window without a pid, and one whose pid has the wrong type.
GVariant* extensionReply() {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("aa{sv}"));
    g_variant_builder_add_value(&list, window(700, "foot", "Standup \"call\" \u00e9", false, false));
    g_variant_builder_add_value(&list, window(701, "notes", "Hidden", true, false));
    g_variant_builder_add_value(&list, window(800, "Recorder", "Rec", false, true));
    g_variant_builder_add_value(&list, window(0, "gnome-shell", "No pid", false, false));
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
        g_variant_builder_add_value(&list, window(uint32_t(1000 + i), "app", "t", false, false));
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

// A client of the bus on a thread of its own that owns `names` and serves
// GetWindows at the extension's path: with `reply`, or never when there is
// none. Counts the calls it got.
class StandInPeer {
public:
    StandInPeer(const std::string& address, std::vector<std::string> names, GVariant* reply)
        : reply_(reply ? g_variant_ref(reply) : nullptr) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::atomic<bool> ready = false;
        thread_ = std::thread([&, names] {
            g_main_context_push_thread_default(context_);
            connection_ = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (connection_) serve(names);
            ready = true;
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        while (!ready) std::this_thread::yield();
    }
    ~StandInPeer() {
        g_main_context_invoke(
            context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
            loop_);
        thread_.join();
        for (auto* invocation : held_) g_object_unref(invocation);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (node_) g_dbus_node_info_unref(node_);
        if (reply_) g_variant_unref(reply_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    bool connected() const { return connection_ != nullptr; }
    int calls() const { return calls_; }

private:
    void serve(const std::vector<std::string>& names) {
        node_ = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.quorvel.AudioWindows'><method name='GetWindows'>"
            "<arg type='aa{sv}' direction='out'/></method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {&StandInPeer::onCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, platform::gnome::kExtensionPath, node_->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        for (const auto& name : names) {
            GVariant* answer = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name.c_str(), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (answer) g_variant_unref(answer);
        }
    }
    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StandInPeer*>(data);
        ++self->calls_;
        if (self->reply_) {
            // Sent as it is, whatever its type: GDBus's own reply would refuse
            // a value of another type than the interface declares.
            GDBusMessage* reply = g_dbus_message_new_method_reply(g_dbus_method_invocation_get_message(invocation));
            g_dbus_message_set_body(reply, self->reply_);
            g_dbus_connection_send_message(self->connection_, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
            g_object_unref(reply);
        } else
            self->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));  // a hung shell
    }

    GVariant* reply_;
    GMainContext* context_;
    GMainLoop* loop_;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_;
    std::atomic<int> calls_ = 0;
    std::thread thread_;
};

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

TEST_F(ShellWindowsOnABus, TheShellOwningTheExtensionsNameAnswers) {
    StandInPeer shell(bus_.address(), {platform::gnome::kShellBusName, platform::gnome::kExtensionBusName}, reply_);
    ASSERT_TRUE(shell.connected());
    platform::gnome::ShellWindows source(bus_.address(), 10s);
    expectTheVisibleWindows(source.windows());
    expectTheVisibleWindows(source.windows());  // the connection is kept
    EXPECT_EQ(shell.calls(), 2);
}

TEST_F(ShellWindowsOnABus, AnotherClientWithTheExtensionsNameIsNotAsked) {
    StandInPeer shell(bus_.address(), {platform::gnome::kShellBusName}, nullptr);
    StandInPeer impostor(bus_.address(), {platform::gnome::kExtensionBusName}, reply_);
    ASSERT_TRUE(shell.connected() && impostor.connected());
    platform::gnome::ShellWindows source(bus_.address(), 10s);
    EXPECT_EQ(source.windows(), std::nullopt);
    EXPECT_EQ(impostor.calls(), 0);
    EXPECT_EQ(shell.calls(), 0);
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
        StandInPeer shell(bus_.address(), c.names, c.reply);
        ASSERT_TRUE(shell.connected()) << c.name;
        platform::gnome::ShellWindows source(bus_.address(), 10s);
        EXPECT_EQ(source.windows(), std::nullopt) << c.name;
    }
    g_variant_unref(strings);
}

TEST_F(ShellWindowsOnABus, AHungShellIsAskedOnceThenLeftAlone) {
    StandInPeer shell(bus_.address(), {platform::gnome::kShellBusName, platform::gnome::kExtensionBusName}, nullptr);
    ASSERT_TRUE(shell.connected());
    platform::gnome::ShellWindows source(bus_.address(), 1s, 5min);
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(source.windows(), std::nullopt);
    EXPECT_TRUE(eventually([&] { return shell.calls() > 0; }));
    EXPECT_EQ(shell.calls(), 1);
}

TEST(ShellWindows, NoBusIsNoList) {
    platform::gnome::ShellWindows source("unix:path=/nonexistent/quorvel/bus", 10s);
    EXPECT_EQ(source.windows(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::testing
