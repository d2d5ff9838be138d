// Windows from KWin (Plasma 5 and 6, Wayland or X11) through its scripting
// interface on the session bus: a one-shot script reads the window list and
// calls us back on our own connection.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace quorvel::platform::kwin {

// The session bus's address from the environment (DBUS_SESSION_BUS_ADDRESS,
// else $XDG_RUNTIME_DIR/bus when that socket exists); empty otherwise.
std::string sessionBusAddress();

// True when the environment says the desktop is KDE Plasma.
bool plasmaSession();

class KWinWindows : public NativeWindowSource {
public:
    // One query costs at most `limit`; when KWin let one run out, it is left
    // alone for `hungPause`. `scriptFolder` is where the private folder for
    // the script file is made.
    KWinWindows(std::string busAddress, std::string scriptFolder,
                std::chrono::milliseconds limit = std::chrono::milliseconds(300),
                std::chrono::milliseconds hungPause = std::chrono::seconds(10));
    ~KWinWindows() override;
    KWinWindows(const KWinWindows&) = delete;
    KWinWindows& operator=(const KWinWindows&) = delete;

    std::optional<std::vector<NativeWindow>> windows() override;

    // The object path and interface the script calls back on.
    static constexpr const char* kObjectPath = "/quorvel/audio/WindowList";
    static constexpr const char* kInterface = "quorvel.audio.WindowList";

private:
    using Deadline = std::chrono::steady_clock::time_point;
    bool connected(Deadline deadline);
    void disconnect();
    std::optional<std::string> query(Deadline deadline);
    bool runScript(const std::string& owner, int32_t id, Deadline deadline);
    bool waitForAnswer(Deadline deadline);
    static void onMethodCall(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    std::string busAddress_, scriptFolder_;
    std::chrono::milliseconds limit_, hungPause_;
    Deadline hungUntil_{};
    std::mutex mutex_;
    GMainContext* context_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    unsigned registration_ = 0;
    // KWin's script object path, once known: Plasma 6 "/Scripting/Script<id>", Plasma 5 "/<id>".
    std::optional<bool> plasma6Paths_;
    // The query in flight: who may answer, with which token, and the answer.
    std::string expectedSender_, token_;
    std::optional<std::string> answer_;
};

}  // namespace quorvel::platform::kwin
