#include "support/keyring_control.h"

#include <gio/gio.h>

#include <memory>

namespace quorvel::testing {
namespace {

constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Connection = std::unique_ptr<GDBusConnection, Unref>;
using Reply = std::unique_ptr<GVariant, VariantUnref>;

// A connection of our own: gnome-keyring ties sessions to their connection.
Connection connect() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return nullptr;
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    Connection connection(g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr));
    g_free(address);
    return connection;
}

Reply call(GDBusConnection* connection, const char* interface, const char* method, GVariant* arguments) {
    return Reply(g_dbus_connection_call_sync(connection, kSecrets, kServicePath, interface, method, arguments, nullptr,
                                             G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
}

// Opens a plain-text transfer session, which gnome-keyring ties to the
// connection; nothing when it refuses.
std::string openPlainSession(GDBusConnection* connection) {
    Reply opened = call(connection, "org.freedesktop.Secret.Service", "OpenSession",
                        g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (!opened) return {};
    const char* session = nullptr;
    g_variant_get(opened.get(), "(v&o)", nullptr, &session);
    return session;
}

GVariant* plainSecret(const std::string& session, const std::string& bytes, const char* contentType) {
    return g_variant_new("(o@ay@ays)", session.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1), contentType);
}

}  // namespace

bool lockCollection(const std::string& path) {
    Connection connection = connect();
    if (!connection) return false;
    const char* paths[] = {path.c_str(), nullptr};
    return call(connection.get(), "org.freedesktop.Secret.Service", "Lock",
                g_variant_new("(^ao)", paths)) != nullptr;
}

bool unlockCollection(const std::string& path, const std::string& password) {
    Connection connection = connect();
    if (!connection) return false;
    std::string session = openPlainSession(connection.get());
    if (session.empty()) return false;
    GVariant* secret = plainSecret(session, password, "text/plain");
    return call(connection.get(), "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", path.c_str(), secret)) != nullptr;
}

bool addGenericItem(const std::string& collection, const std::map<std::string, std::string>& attributes,
                    const std::string& secret) {
    Connection connection = connect();
    if (!connection) return false;
    std::string session = openPlainSession(connection.get());
    if (session.empty()) return false;
    GVariantBuilder attributeList;
    g_variant_builder_init(&attributeList, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributeList, "{ss}", "xdg:schema", "org.freedesktop.Secret.Generic");
    for (const auto& [name, value] : attributes) g_variant_builder_add(&attributeList, "{ss}", name.c_str(), value.c_str());
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("test item"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                          g_variant_builder_end(&attributeList));
    Reply created(g_dbus_connection_call_sync(
        connection.get(), kSecrets, collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
        g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&properties),
                      plainSecret(session, secret, "application/octet-stream"), FALSE),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    return created != nullptr;
}

}  // namespace quorvel::testing
