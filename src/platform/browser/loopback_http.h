// A minimal HTTP/1.1 GET to a port on 127.0.0.1 (and nowhere else).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::platform::browser {

// The body of a 200 answer; nothing on any failure or when the whole exchange
// takes longer than `limit`.
std::optional<std::string> loopbackGet(uint16_t port, const std::string& path, std::chrono::milliseconds limit);

}  // namespace quorvel::platform::browser
