#include "platform/gnome/session_bus.h"

#include <sys/stat.h>

#include <algorithm>

namespace quorvel::platform::gnome {
namespace {

// The private context is the thread's default while a step starts, so that
// its completion is delivered there and nowhere else.
class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~ContextScope() { g_main_context_pop_thread_default(context_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context_;
};

using CancellableRef = std::unique_ptr<GCancellable, decltype(&g_object_unref)>;

CancellableRef newCancellable() { return CancellableRef(g_cancellable_new(), &g_object_unref); }

int millisecondsUntil(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::clamp<int64_t>(left.count(), 1, INT32_MAX));
}

}  // namespace

std::optional<std::string> sessionBusAddress(const char* variable, const char* runtimeDirectory) {
    if (variable && *variable) {
        std::string address = variable;
        if (address.find("autolaunch:") != std::string::npos) return std::nullopt;
        return address;
    }
    if (!runtimeDirectory || !*runtimeDirectory) return std::nullopt;
    std::string path = std::string(runtimeDirectory) + "/bus";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    char* escaped = g_dbus_address_escape_value(path.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// One asynchronous step's result. The callback owns a reference, so a step
// that completes after its caller gave up finds its record still there.
struct SessionBus::Pending {
    GAsyncResult* result = nullptr;
    ~Pending() {
        if (result) g_object_unref(result);
    }
    static void complete(GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<std::shared_ptr<Pending>*>(data);
        (*self)->result = G_ASYNC_RESULT(g_object_ref(result));
        delete self;
    }
    static gpointer handOver(const std::shared_ptr<Pending>& pending) { return new std::shared_ptr<Pending>(pending); }
};

SessionBus::SessionBus(std::string address) : address_(std::move(address)), context_(g_main_context_new()) {}

SessionBus::~SessionBus() {
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // Completions of steps given up on run here and free their records.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
}

bool SessionBus::awaited(const std::shared_ptr<Pending>& pending, GCancellable* cancellable, Deadline deadline) {
    bool late = false;
    GSource* timer = g_timeout_source_new(guint(millisecondsUntil(deadline)));
    g_source_set_callback(
        timer,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late, nullptr);
    g_source_attach(timer, context_);
    while (!pending->result && !late) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!pending->result) g_cancellable_cancel(cancellable);
    return pending->result != nullptr;
}

GDBusConnection* SessionBus::connection(Deadline deadline) {
    if (connection_ && !g_dbus_connection_is_closed(connection_)) return connection_;
    if (connection_) g_object_unref(connection_);
    connection_ = nullptr;
    ContextScope scope(context_);
    auto pending = std::make_shared<Pending>();
    auto cancellable = newCancellable();
    g_dbus_connection_new_for_address(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable.get(), &Pending::complete, Pending::handOver(pending));
    if (!awaited(pending, cancellable.get(), deadline)) return nullptr;
    connection_ = g_dbus_connection_new_for_address_finish(pending->result, nullptr);
    if (connection_) ++connectionsMade_;
    // A private connection: the bus going away must not end the process.
    if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
    return connection_;
}

VariantRef SessionBus::call(const char* destination, const char* path, const char* interface, const char* method,
                            GVariant* parameters, const GVariantType* replyType, Deadline deadline) {
    VariantRef none(nullptr, &g_variant_unref);
    if (parameters) g_variant_ref_sink(parameters);
    VariantRef owned(parameters, &g_variant_unref);
    GDBusConnection* bus = connection(deadline);
    if (!bus) return none;
    ContextScope scope(context_);
    auto pending = std::make_shared<Pending>();
    auto cancellable = newCancellable();
    g_dbus_connection_call(bus, destination, path, interface, method, parameters, replyType,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, millisecondsUntil(deadline), cancellable.get(),
                           &Pending::complete, Pending::handOver(pending));
    if (!awaited(pending, cancellable.get(), deadline)) return none;
    return VariantRef(g_dbus_connection_call_finish(bus, pending->result, nullptr), &g_variant_unref);
}

std::optional<std::string> SessionBus::nameOwner(const char* name, Deadline deadline) {
    auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), deadline);
    if (!reply) return std::nullopt;
    const char* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return std::string(owner);
}

}  // namespace quorvel::platform::gnome
