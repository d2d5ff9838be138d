// The windows in Hyprland's "j/clients" answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quorvel::platform::hyprland {

// Every mapped window that is not hidden nor on a special (scratchpad)
// workspace, in the answer's order; nothing when the text is not such a list.
std::optional<std::vector<NativeWindow>> clientWindows(const std::string& json);

}  // namespace quorvel::platform::hyprland
