// The desktop seam on X11: windows through xcb, application identity through
// /proc and the desktop entries.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/x11/desktop_entries.h"
#include "platform/x11/desktop_sources.h"

namespace quorvel::platform::x11 {

class X11Desktop : public Desktop {
public:
    // Without a display name the backend follows DISPLAY; "" means no display.
    explicit X11Desktop(std::optional<std::string> displayName = std::nullopt);
    explicit X11Desktop(std::shared_ptr<DesktopSources> sources);

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    // A new tick: what this tick asks is read anew, then shared until the
    // deadline or the next tick. Outside a tick every call reads afresh.
    void limitPeersUntil(PeerDeadline deadline) override;

private:
    // One tick's reads: the windows once, each process's identity once,
    // whoever asks. A snapshot asks for every recorder; asking the display
    // and /proc again each time made a tick cost recorders times windows.
    struct Reads {
        std::optional<std::optional<DisplayWindows>> windows;
        std::map<int32_t, AppIdentity> identities;
        std::map<int32_t, RunningApplication> described;
        std::map<std::string, std::vector<RunningApplication>> byIdentifier;
        std::chrono::steady_clock::time_point validUntil{};
    };

    // The lock must be held for these. reads() is called once per call of
    // the seam: what it hands out stays valid until the lock is given back.
    Reads& reads();
    const std::optional<DisplayWindows>& windows(Reads& current);
    const std::vector<WindowFacts>& managed(Reads& current);
    const AppIdentity& identity(Reads& current, int32_t pid);
    const RunningApplication& describe(Reads& current, int32_t pid);

    std::shared_ptr<DesktopSources> sources_;
    std::mutex mutex_;
    Reads reads_;
    PeerDeadline tickDeadline_{};
    StartupClasses startupClasses_;
};

}  // namespace quorvel::platform::x11
