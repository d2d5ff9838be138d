#include "capture/tap_source.h"

#include "capture/tap.h"

namespace quorvel {

std::function<void()> startTap(const TapSource& source) {
    auto tap = Tap::make(source.pid, source.outputUID);
    return [tap] { tap->stop(); };
}

}  // namespace quorvel
