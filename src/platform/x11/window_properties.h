// Reading one window's properties: requests go out together for a whole list
// of windows, replies are taken afterwards (one round trip for all).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/xcb_handles.h"

namespace quorvel::platform::x11 {

// A property as it came: its type atom and raw bytes.
struct RawProperty {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    std::string bytes;

    std::vector<uint32_t> values32() const;
};

// Outcome of one property request.
struct PropertyReply {
    bool windowGone = false;        // BadWindow: the window vanished meanwhile
    std::optional<RawProperty> value;  // nothing when the property is not set
};

xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                          uint32_t maxBytes);
PropertyReply takeProperty(xcb_connection_t* connection, xcb_get_property_cookie_t cookie);

// The list of windows a root property names (for _NET_CLIENT_LIST and kin).
std::optional<std::vector<xcb_window_t>> readWindowList(xcb_connection_t* connection, xcb_window_t root,
                                                        xcb_atom_t property);

}  // namespace quorvel::platform::x11
