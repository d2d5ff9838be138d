// The window list our KWin script sends back: a JSON array with one object
// per window (pid, caption, resourceClass, minimized, special, x11).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quorvel::platform::kwin {

// The visible windows of the list in its order: minimised ones and KWin's
// special windows (desktop, dock, notifications...) are left out, as are
// entries without a positive 32-bit pid. Nothing when the text is not such a
// list.
std::optional<std::vector<NativeWindow>> scriptWindows(const std::string& json);

}  // namespace quorvel::platform::kwin
