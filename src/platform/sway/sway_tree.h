// The windows in sway's get_tree answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quorvel::platform::sway {

// Every window (a node with a pid) of every workspace but the scratchpad,
// tiled and floating, in tree order; nothing when the text is not a tree.
std::optional<std::vector<NativeWindow>> treeWindows(const std::string& json);

}  // namespace quorvel::platform::sway
