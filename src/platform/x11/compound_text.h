// COMPOUND_TEXT window titles, decoded by Xlib (the one converter that knows
// every charset an old toolkit may put there).
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "platform/x11/display_probe.h"
#include "platform/x11/xlib_display.h"

namespace quorvel::platform::x11 {

class CompoundTextDecoder {
public:
    explicit CompoundTextDecoder(std::string displayName);
    // The text as UTF-8; nothing when Xlib cannot convert it.
    std::optional<std::string> decode(const std::string& bytes);

private:
    std::string displayName_;
    XlibDisplay display_;
    RefusalGate gate_;
};

}  // namespace quorvel::platform::x11
