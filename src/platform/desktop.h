// The desktop seam: running applications and on-screen windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform {

// When peers (compositors, browsers) must have answered by; the default
// (the clock's epoch) sets no such bound.
using PeerDeadline = std::chrono::steady_clock::time_point;

struct RunningApplication {
    int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;  // as the platform spells it
    std::optional<std::string> localizedName;
    bool regular = false;  // has a regular desktop presence (a taskbar window)
};

// One on-screen window as key/value data: either key may be missing.
struct WindowInfo {
    std::optional<int64_t> ownerPID;
    std::optional<std::string> name;
};

// A window as a Wayland compositor reports it.
struct NativeWindow {
    int32_t ownerPID = 0;
    std::string appId;  // Wayland app_id, or the X11 class of an XWayland window
    std::string title;
    bool xwayland = false;  // also listed by the X server the compositor runs
};

// One compositor's own window list, asked over its IPC.
class NativeWindowSource {
public:
    virtual ~NativeWindowSource() = default;
    // Nothing when the compositor does not answer (in time).
    virtual std::optional<std::vector<NativeWindow>> windows() = 0;
    // The same, given up at `deadline` at the latest (a source's own limit
    // still holds). Sources that cannot take one answer as windows() does.
    virtual std::optional<std::vector<NativeWindow>> windowsBy(PeerDeadline deadline) {
        (void)deadline;
        return windows();
    }
    // The windows of at least the processes `pids`, by `deadline`: a source
    // that serves only the processes it is asked about (GNOME Shell's
    // extension) needs them; others answer as windowsBy() does.
    virtual std::optional<std::vector<NativeWindow>> windowsOf(const std::vector<int32_t>& pids,
                                                               PeerDeadline deadline) {
        (void)pids;
        return windowsBy(deadline);
    }
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // Every registered application, in the platform's order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> runningApplication(int32_t pid) = 0;
    virtual std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) = 0;
    // On-screen windows without desktop elements; nothing when the list cannot be had.
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;
    // Peers asked from now on get no time past `deadline`, all together.
    virtual void limitPeersUntil(PeerDeadline deadline) { (void)deadline; }
    // The processes whose windows matter from now on (the recorders): a
    // compositor that serves windows only for the processes named is asked
    // about these (and their ancestors) alone.
    virtual void askAbout(std::vector<int32_t> pids) { (void)pids; }
};

}  // namespace quorvel::platform
