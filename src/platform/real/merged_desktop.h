// The desktop seam over X11 and the running compositor's own window list:
// native Wayland windows join the X11 (and XWayland) ones, once each.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/desktop_entries.h"

namespace quorvel::platform {

class MergedDesktop : public Desktop {
public:
    MergedDesktop(std::shared_ptr<Desktop> x11, std::vector<std::shared_ptr<NativeWindowSource>> sources);

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    void limitPeersUntil(PeerDeadline deadline) override;
    void askAbout(std::vector<int32_t> pids) override;

private:
    // Every source's windows; nothing when no source answered.
    std::optional<std::vector<NativeWindow>> nativeWindows();
    RunningApplication withNativeWindow(int32_t pid, const std::string& appId);

    std::shared_ptr<Desktop> x11_;
    std::vector<std::shared_ptr<NativeWindowSource>> sources_;
    // One snapshot asks for windows once per application: they share one
    // answer of the compositors for a moment.
    std::mutex answerMutex_;
    std::chrono::steady_clock::time_point answeredAt_{};
    std::optional<std::vector<NativeWindow>> lastAnswer_;
    PeerDeadline deadline_{};
    std::vector<int32_t> asked_;  // ascending, once each
    x11::StartupClasses startupClasses_;
};

}  // namespace quorvel::platform
