// The sway (i3-compatible) IPC: "i3-ipc", a 32-bit payload length and a
// 32-bit message type in native byte order, then the payload, both ways.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::platform::sway {

constexpr uint32_t kGetTree = 4;

// One request on a fresh connection to the socket at `path`; the reply's
// payload, or nothing on any failure, a reply above `maxReply` bytes, or
// when the whole exchange takes longer than `limit`. The socket must belong
// to our own user (or we are root): another user's compositor is not asked.
std::optional<std::string> swayRequest(const std::string& path, uint32_t type, const std::string& payload,
                                       std::chrono::milliseconds limit, size_t maxReply);

}  // namespace quorvel::platform::sway
