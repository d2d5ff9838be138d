// The desktop seam on X11: windows through xcb, application identity through
// /proc and the desktop entries.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/x11/compound_text.h"
#include "platform/x11/desktop_entries.h"
#include "platform/x11/window_scan.h"
#include "platform/x11/x11_connection.h"

namespace quorvel::platform::x11 {

class X11Desktop : public Desktop {
public:
    // Without a display name the backend follows DISPLAY; "" means no display.
    explicit X11Desktop(std::optional<std::string> displayName = std::nullopt);

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;

private:
    std::vector<WindowFacts> managedWindows();
    RunningApplication describe(int32_t pid, const std::vector<WindowFacts>& managed);

    std::mutex mutex_;  // one request stream on the connection at a time
    X11Connection display_;
    CompoundTextDecoder compoundText_;
    StartupClasses startupClasses_;
};

}  // namespace quorvel::platform::x11
