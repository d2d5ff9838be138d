#include "capture/capture_value.h"

#include "base/integer_text.h"

namespace quorvel {

std::optional<CaptureSource> parseCaptureValue(const std::string& value) {
    if (value == "mic") return MicrophoneSource{};
    if (value.starts_with("mic=")) return MicrophoneSource{value.substr(4)};
    if (value == "system") return TapSource{};
    if (value.starts_with("system=")) return TapSource{std::nullopt, value.substr(7)};
    if (auto pid = parseInt32(value); pid && *pid > 0) return TapSource{*pid, std::nullopt};
    return std::nullopt;
}

}  // namespace quorvel
