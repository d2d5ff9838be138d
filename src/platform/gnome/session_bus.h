// A private connection to the session bus whose every step (connecting,
// each call) ends by a deadline: its replies are awaited on a main context
// of its own, so a bus or peer that hangs never holds the caller longer.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::platform::gnome {

using Deadline = std::chrono::steady_clock::time_point;
using VariantRef = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

// The session bus's address: DBUS_SESSION_BUS_ADDRESS when set, else the
// socket "bus" in XDG_RUNTIME_DIR when it exists. Nothing otherwise, nor for
// an "autolaunch:" address: asking for windows never starts a bus.
std::optional<std::string> sessionBusAddress(const char* variable, const char* runtimeDirectory);

class SessionBus {
public:
    explicit SessionBus(std::string address);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The reply of one method call, when it has the type `replyType` and
    // comes before `deadline`; null otherwise. Never starts a service.
    VariantRef call(const char* destination, const char* path, const char* interface, const char* method,
                    GVariant* parameters, const GVariantType* replyType, Deadline deadline);
    // The unique name that owns `name` now, or nothing.
    std::optional<std::string> nameOwner(const char* name, Deadline deadline);
    // Counts the connections made: unique names are those of one connection
    // to one bus, and a bus started again gives them out anew.
    uint64_t connectionsMade() const { return connectionsMade_; }

private:
    struct Pending;
    // Runs the private context until `pending` is done or `deadline`
    // passes; an operation still running then is cancelled.
    bool awaited(const std::shared_ptr<Pending>& pending, GCancellable* cancellable, Deadline deadline);
    GDBusConnection* connection(Deadline deadline);

    std::string address_;
    GMainContext* context_;
    GDBusConnection* connection_ = nullptr;
    uint64_t connectionsMade_ = 0;
};

}  // namespace quorvel::platform::gnome
