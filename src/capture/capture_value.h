// The grammar of the "-Capture" value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quorvel {

// "mic" (no uid) or "mic=" + uid.
struct MicrophoneSource {
    std::optional<std::string> uid;
};
// "system", "system=" + output uid, or a positive process id.
struct TapSource {
    std::optional<int32_t> pid;
    std::optional<std::string> outputUID;
};
using CaptureSource = std::variant<MicrophoneSource, TapSource>;

// Exact and case-sensitive; nothing for a value of no accepted form.
std::optional<CaptureSource> parseCaptureValue(const std::string& value);

}  // namespace quorvel
