// The "-Capture" command: streams one audio source to `out` until standard
// input closes.
#pragma once

#include <functional>
#include <string>

namespace quorvel {

// Throws Failure; in normal operation the process ends from the stdin watcher.
void capture(const std::string& value);

// Selects and starts the source the value names; returns its stop action,
// which owns the source. Throws Failure.
std::function<void()> startSource(const std::string& value);

}  // namespace quorvel
