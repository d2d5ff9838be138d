#include "capture/tap_source.h"

#include "cli/failure.h"

namespace quorvel {

std::function<void()> startTap(const TapSource&) {
    // The process tap is wired in here when it lands.
    throw Failure("-Capture takes mic, system or a process id");
}

}  // namespace quorvel
