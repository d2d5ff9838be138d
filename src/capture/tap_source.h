// Captures of what the computer or one application plays.
#pragma once

#include <functional>

#include "capture/capture_value.h"

namespace quorvel {

// Starts the source and returns its stop action.
std::function<void()> startTap(const TapSource& source);

}  // namespace quorvel
