#include "platform/kwin/kwin_windows.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/kwin/window_list.h"
#include "platform/linux/peer_process.h"
#include "platform/kwin/window_script.h"

namespace quorvel::platform::kwin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kMethod = "Windows";
// Thousands of windows fit in a few megabytes of JSON.
constexpr size_t kMaxAnswer = 8u << 20;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

const char* kIntrospection =
    "<node><interface name='quorvel.audio.WindowList'>"
    "<method name='Windows'><arg type='s' name='token' direction='in'/>"
    "<arg type='s' name='windows' direction='in'/></method>"
    "</interface></node>";

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

std::string randomToken() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        filled += size_t(got);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

// Runs `context` until `done` holds or the deadline passes.
template <class Done>
bool iterateUntil(GMainContext* context, Done done, Clock::time_point deadline) {
    while (!done()) {
        int left = remainingMs(deadline);
        if (left == 0) return false;
        GSource* timer = g_timeout_source_new(guint(left));
        g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    return true;
}

// A call with a reply, bounded by the deadline.
VariantPtr call(GDBusConnection* connection, const std::string& destination, const std::string& path,
                const char* interfaceName, const char* method, GVariant* parameters, const char* replyType,
                Clock::time_point deadline, ErrorPtr* failure = nullptr) {
    int left = remainingMs(deadline);
    if (left == 0) {
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination.c_str(), path.c_str(), interfaceName, method,
                                                  parameters, G_VARIANT_TYPE(replyType),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, left, nullptr, &error);
    if (error) {
        if (failure) failure->reset(error);
        else g_error_free(error);
    }
    return VariantPtr(reply);
}

struct ContextScope {
    explicit ContextScope(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~ContextScope() { g_main_context_pop_thread_default(context_); }
    GMainContext* context_;
};

}  // namespace

std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

namespace {

// True when the colon-separated list `desktops` (such as "KDE" or
// "ubuntu:KDE") names KDE.
bool namesKDE(const std::string& desktops) {
    size_t start = 0;
    while (start <= desktops.size()) {
        size_t end = desktops.find(':', start);
        if (end == std::string::npos) end = desktops.size();
        if (g_ascii_strcasecmp(desktops.substr(start, end - start).c_str(), "KDE") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool plasmaSession() {
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP"); desktops && *desktops) return namesKDE(desktops);
    if (const char* version = std::getenv("KDE_SESSION_VERSION"); version && *version) return true;
    const char* session = std::getenv("DESKTOP_SESSION");
    return session && std::string(session).rfind("plasma", 0) == 0;
}

bool isKWinProcess(int32_t pid) { return linux_proc::ownProcessRuns(pid, {"kwin_wayland", "kwin_x11"}); }

KWinWindows::KWinWindows(std::string busAddress, std::string scriptFolder, std::chrono::milliseconds limit,
                         std::chrono::milliseconds hungPause, ProcessCheck isKWin)
    : busAddress_(std::move(busAddress)),
      scriptFolder_(std::move(scriptFolder)),
      limit_(limit),
      hungPause_(hungPause),
      isKWin_(std::move(isKWin)),
      context_(g_main_context_new()) {}

KWinWindows::~KWinWindows() {
    disconnect();
    g_main_context_unref(context_);
}

void KWinWindows::disconnect() {
    checkedKWin_.clear();  // a new bus may give its unique name to anyone
    if (!connection_) return;
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
    // Closed without waiting: a hung bus must not hold us here.
    g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
    g_object_unref(connection_);
    connection_ = nullptr;
    // Let what the connection still has queued here run and go.
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

bool KWinWindows::connected(Deadline deadline) {
    if (connection_ && !g_dbus_connection_is_closed(connection_)) return true;
    disconnect();
    if (busAddress_.empty()) return false;
    ContextScope scope(context_);
    // Left to the callback when the deadline passes first: a bus that hangs
    // in the handshake may answer much later, or never.
    struct Pending {
        bool done = false;
        bool abandoned = false;
        GDBusConnection* connection = nullptr;
    };
    auto* pending = new Pending;
    GCancellable* cancellable = g_cancellable_new();
    g_dbus_connection_new_for_address(
        busAddress_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* waiting = static_cast<Pending*>(data);
            waiting->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
            waiting->done = true;
            if (!waiting->abandoned) return;
            if (waiting->connection) {
                g_dbus_connection_close(waiting->connection, nullptr, nullptr, nullptr);
                g_object_unref(waiting->connection);
            }
            delete waiting;
        },
        pending);
    bool done = iterateUntil(context_, [&] { return pending->done; }, deadline);
    if (!done) {
        pending->abandoned = true;
        g_cancellable_cancel(cancellable);
    }
    g_object_unref(cancellable);
    if (!done) return false;
    std::unique_ptr<Pending> finished(pending);
    if (!finished->connection) return false;
    connection_ = finished->connection;
    static const GDBusInterfaceVTable vtable{&KWinWindows::onMethodCall, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    registration_ = g_dbus_connection_register_object(connection_, kObjectPath, node->interfaces[0], &vtable, this,
                                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (!registration_) {
        disconnect();
        return false;
    }
    return true;
}

void KWinWindows::onMethodCall(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<KWinWindows*>(data);
    const char* token = nullptr;
    const char* windows = nullptr;
    g_variant_get(parameters, "(&s&s)", &token, &windows);
    // Only KWin itself, answering the query in flight, is listened to: any
    // other peer on the bus could call us with a made-up list.
    bool expected = g_strcmp0(method, kMethod) == 0 && !self->expectedSender_.empty() && sender &&
                    self->expectedSender_ == sender && !self->token_.empty() && self->token_ == token;
    if (!expected) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "not the window list asked for");
        return;
    }
    if (std::char_traits<char>::length(windows) <= kMaxAnswer) self->answer_ = windows;
    else self->answer_ = std::string();  // answered, but too much: no list
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

bool KWinWindows::runScript(const std::string& owner, int32_t id, Deadline deadline) {
    auto path = [&](bool plasma6) {
        std::string objectPath = plasma6 ? "/Scripting/Script" : "/";
        objectPath += std::to_string(id);
        return objectPath;
    };
    for (bool plasma6 : {true, false}) {
        if (plasma6Paths_ && *plasma6Paths_ != plasma6) continue;
        ErrorPtr error;
        if (call(connection_, owner, path(plasma6), "org.kde.kwin.Script", "run", nullptr, "()", deadline, &error)) {
            plasma6Paths_ = plasma6;
            return true;
        }
        // Only a missing object means the other release's path.
        if (!error || !g_dbus_error_is_remote_error(error.get())) return false;
        gchar* name = g_dbus_error_get_remote_error(error.get());
        bool missing = g_strcmp0(name, "org.freedesktop.DBus.Error.UnknownObject") == 0 ||
                       g_strcmp0(name, "org.freedesktop.DBus.Error.UnknownMethod") == 0 ||
                       g_strcmp0(name, "org.freedesktop.DBus.Error.UnknownInterface") == 0;
        g_free(name);
        if (!missing) return false;
    }
    return false;
}

bool KWinWindows::waitForAnswer(Deadline deadline) {
    return iterateUntil(context_, [&] { return answer_.has_value(); }, deadline);
}

bool KWinWindows::ownedByKWin(const std::string& owner, Deadline deadline) {
    if (!checkedKWin_.empty() && owner == checkedKWin_) return true;
    auto reply = call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", owner.c_str()), "(u)", deadline);
    if (!reply) return false;
    uint32_t pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    if (pid == 0 || pid > uint32_t(INT32_MAX) || !isKWin_(int32_t(pid))) return false;
    checkedKWin_ = owner;
    return true;
}

std::optional<std::string> KWinWindows::query(Deadline deadline) {
    if (!connected(deadline)) return std::nullopt;
    ContextScope scope(context_);
    // The answer must come from the connection that owns KWin's name now.
    auto ownerReply = call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", kKWin), "(s)", deadline);
    if (!ownerReply) return std::nullopt;
    const char* owner = nullptr;
    g_variant_get(ownerReply.get(), "(&s)", &owner);
    // Any client may take KWin's name: only KWin's own process is given a script.
    if (!ownedByKWin(owner, deadline)) return std::nullopt;
    const char* ourName = g_dbus_connection_get_unique_name(connection_);
    ScriptReply reply{ourName ? ourName : "", kObjectPath, kInterface, kMethod, randomToken()};
    auto text = windowScript(reply);
    if (!text) return std::nullopt;
    ScriptFile file(scriptFolder_, *text);
    if (file.path().empty()) return std::nullopt;

    expectedSender_ = owner;
    token_ = reply.token;
    answer_.reset();
    std::string plugin = "quorvel-windows-" + reply.token;
    auto loaded = call(connection_, owner, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                       g_variant_new("(ss)", file.path().c_str(), plugin.c_str()), "(i)", deadline);
    int32_t id = -1;
    if (loaded) g_variant_get(loaded.get(), "(i)", &id);
    if (id >= 0 && runScript(owner, id, deadline)) waitForAnswer(deadline);
    if (loaded) {
        // Sent without waiting for the reply: a hung KWin costs nothing more.
        g_dbus_connection_call(connection_, owner, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                               g_variant_new("(s)", plugin.c_str()), G_VARIANT_TYPE("(b)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    }
    expectedSender_.clear();
    token_.clear();
    return std::exchange(answer_, std::nullopt);
}

std::optional<std::vector<NativeWindow>> KWinWindows::windows() {
    std::lock_guard lock(mutex_);
    auto start = Clock::now();
    if (start < hungUntil_) return std::nullopt;
    auto answer = query(start + limit_);
    if (!answer) {
        if (Clock::now() - start >= limit_) hungUntil_ = start + hungPause_;
        return std::nullopt;
    }
    return scriptWindows(*answer);
}

}  // namespace quorvel::platform::kwin
