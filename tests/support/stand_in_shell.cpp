#include "support/stand_in_shell.h"

namespace quorvel::testing {

GVariant* shellWindow(uint32_t pid, const char* wmClass, const char* title, bool minimized, bool xwayland) {
    GVariantBuilder entry;
    g_variant_builder_init(&entry, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&entry, "{sv}", "pid", g_variant_new_uint32(pid));
    g_variant_builder_add(&entry, "{sv}", "wm-class", g_variant_new_string(wmClass));
    g_variant_builder_add(&entry, "{sv}", "title", g_variant_new_string(title));
    g_variant_builder_add(&entry, "{sv}", "minimized", g_variant_new_boolean(minimized));
    g_variant_builder_add(&entry, "{sv}", "xwayland", g_variant_new_boolean(xwayland));
    return g_variant_builder_end(&entry);
}

StandInShell::StandInShell(const std::string& address, std::vector<std::string> names, GVariant* reply)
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

StandInShell::~StandInShell() {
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

std::vector<uint32_t> StandInShell::lastAsked() const {
    std::lock_guard lock(askedMutex_);
    return lastAsked_;
}

void StandInShell::serve(const std::vector<std::string>& names) {
    node_ = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.quorvel.AudioWindows'><method name='GetWindows'>"
        "<arg type='au' direction='in'/><arg type='aa{sv}' direction='out'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInShell::onCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/quorvel/AudioWindows", node_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    for (const auto& name : names) {
        GVariant* answer = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name.c_str(), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (answer) g_variant_unref(answer);
    }
}

void StandInShell::onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInShell*>(data);
    {
        std::lock_guard lock(self->askedMutex_);
        self->lastAsked_.clear();
        GVariantIter* pids = nullptr;
        g_variant_get(parameters, "(au)", &pids);
        uint32_t pid = 0;
        while (g_variant_iter_loop(pids, "u", &pid)) self->lastAsked_.push_back(pid);
        g_variant_iter_free(pids);
    }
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

}  // namespace quorvel::testing
