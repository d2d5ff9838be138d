// One connection to the X server, made on first use and made anew after the
// server went away, so a restarted display is picked up by the next query. A
// server that refuses us is asked again only after a pause, and its refusal
// never reaches standard error.
#pragma once

#include <optional>
#include <string>

#include "platform/x11/display_probe.h"
#include "platform/x11/x11_atoms.h"
#include "platform/x11/xcb_handles.h"

namespace quorvel::platform::x11 {

class X11Connection {
public:
    // Without a display name, DISPLAY is read at each connection attempt.
    explicit X11Connection(std::optional<std::string> displayName = std::nullopt);

    // The live connection, or null when there is no display or it cannot be reached.
    xcb_connection_t* get();
    xcb_window_t root() const { return root_; }
    const Atoms& atoms() const { return atoms_; }
    bool hasResourceExtension() const { return hasResource_; }
    // The display name in use ("" when none is set).
    std::string displayName() const;

private:
    bool connect();

    std::optional<std::string> displayName_;
    XcbConnection connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    Atoms atoms_;
    bool hasResource_ = false;
    RefusalGate gate_;
};

}  // namespace quorvel::platform::x11
