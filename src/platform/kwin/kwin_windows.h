// Windows from KWin (Plasma 5 and 6, Wayland or X11) through its scripting
// interface on the session bus: a one-shot script reads the window list and
// calls us back on our own connection.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace quorvel::platform::kwin {

// The session bus's address from the environment (DBUS_SESSION_BUS_ADDRESS,
// else $XDG_RUNTIME_DIR/bus when that socket exists); empty otherwise.
std::string sessionBusAddress();

// True when the environment says the desktop is KDE Plasma:
// XDG_CURRENT_DESKTOP names KDE, or, when it is unset, KDE_SESSION_VERSION
// is set or DESKTOP_SESSION is a Plasma session.
bool plasmaSession();

// True when `pid` is a KWin (kwin_wayland or kwin_x11) of our own user.
bool isKWinProcess(int32_t pid);

class KWinWindows : public NativeWindowSource {
public:
    // One query costs at most `limit`; when KWin let one run out, it is left
    // alone for `hungPause`. `scriptFolder` is where the private folder for
    // the script file is made. `isKWin` tells whether the process that owns
    // KWin's bus name is KWin.
    using ProcessCheck = std::function<bool(int32_t pid)>;
    KWinWindows(std::string busAddress, std::string scriptFolder,
                std::chrono::milliseconds limit = std::chrono::milliseconds(300),
                std::chrono::milliseconds hungPause = std::chrono::seconds(10), ProcessCheck isKWin = &isKWinProcess);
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
    // True when the connection `owner` belongs to KWin.
    bool ownedByKWin(const std::string& owner, Deadline deadline);
    void disconnect();
    std::optional<std::string> query(Deadline deadline);
    bool runScript(const std::string& owner, int32_t id, Deadline deadline);
    bool waitForAnswer(Deadline deadline);
    static void onMethodCall(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    std::string busAddress_, scriptFolder_;
    std::chrono::milliseconds limit_, hungPause_;
    Deadline hungUntil_{};
    ProcessCheck isKWin_;
    // KWin's unique name once checked: unique names are never reused while
    // the bus runs.
    std::string checkedKWin_;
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
