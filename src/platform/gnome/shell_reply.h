// The windows in the reply of the project's GNOME Shell extension:
// "(aa{sv})", one dictionary per window with "pid" (u), "wm-class" (s),
// "title" (s), "minimized" (b) and "xwayland" (b).
#pragma once

#include <glib.h>

#include <optional>
#include <vector>

#include "platform/desktop.h"

namespace quorvel::platform::gnome {

// Replies above this size are not read: thousands of windows fit in it.
constexpr size_t kMaxReplyBytes = 8u << 20;
// Windows beyond this many are left out.
constexpr size_t kMaxWindows = 4096;

// Every window with a pid that is not minimised, in the reply's order;
// entries of the wrong shape are skipped, unknown keys ignored. Nothing when
// the reply is not of the type above or above kMaxReplyBytes.
std::optional<std::vector<NativeWindow>> shellReplyWindows(GVariant* reply);

}  // namespace quorvel::platform::gnome
