// What the desktop backend knows about each top-level window of the display.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/compound_text.h"
#include "platform/x11/x11_connection.h"

namespace quorvel::platform::x11 {

struct WindowFacts {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<int64_t> ownerPID;
    std::optional<std::string> title;
    bool minimised = false;
    bool desktopOrDock = false;
    bool regular = false;  // a taskbar window: normal type, not skipping the taskbar
    std::string wmClassInstance;
    std::string wmClassName;
};

enum class WindowSource {
    onScreen,    // visible windows, front to back, minimised and desktop elements left out
    clientList,  // the window manager's managed windows, in its order
};

// Both lists of one scan: each window's properties are asked once.
struct DisplayWindows {
    std::vector<WindowFacts> managed;   // as WindowSource::clientList
    std::vector<WindowFacts> onScreen;  // as WindowSource::onScreen
};

// Nothing when the display cannot be reached; windows that vanish meanwhile are left out.
std::optional<DisplayWindows> scanDisplay(X11Connection& display, CompoundTextDecoder& compoundText);
std::optional<std::vector<WindowFacts>> scanWindows(X11Connection& display, CompoundTextDecoder& compoundText,
                                                    WindowSource source);

}  // namespace quorvel::platform::x11
