#include "platform/gnome/shell_windows.h"

#include "base/trace.h"
#include "platform/gnome/shell_reply.h"

namespace quorvel::platform::gnome {

ShellWindows::ShellWindows(std::string busAddress, std::chrono::milliseconds limit,
                           std::chrono::milliseconds hungPause)
    : bus_(std::move(busAddress)), limit_(limit), hungPause_(hungPause) {}

std::optional<std::vector<NativeWindow>> ShellWindows::windows() {
    auto start = std::chrono::steady_clock::now();
    if (start < hungUntil_) return std::nullopt;
    auto deadline = start + limit_;
    auto gaveUp = [&] {
        if (std::chrono::steady_clock::now() >= deadline) hungUntil_ = start + hungPause_;
        return std::nullopt;
    };
    auto extension = bus_.nameOwner(kExtensionBusName, deadline);
    if (!extension) return gaveUp();
    // Any client may take the extension's name; only the shell's own
    // connection is believed. A call to a unique name is answered by that
    // connection alone: the bus routes no one else's reply to it.
    auto shell = bus_.nameOwner(kShellBusName, deadline);
    if (!shell) return gaveUp();
    if (*shell != *extension) {
        trace("window list: " + std::string(kExtensionBusName) + " is not owned by GNOME Shell");
        return std::nullopt;
    }
    auto reply = bus_.call(shell->c_str(), kExtensionPath, kExtensionInterface, "GetWindows", nullptr,
                           G_VARIANT_TYPE("(aa{sv})"), deadline);
    if (!reply) return gaveUp();
    return shellReplyWindows(reply.get());
}

}  // namespace quorvel::platform::gnome
