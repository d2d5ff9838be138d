#include "platform/sway/sway_ipc.h"

#include <cstring>

#include "platform/local_socket.h"

namespace quorvel::platform::sway {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kHeader = sizeof kMagic + 8;

}  // namespace

std::optional<std::string> swayRequest(const std::string& path, uint32_t type, const std::string& payload,
                                       std::chrono::milliseconds limit, size_t maxReply) {
    LocalSocket socket(path, std::chrono::steady_clock::now() + limit);
    if (!socket.connected()) return std::nullopt;
    std::string request(kMagic, sizeof kMagic);
    uint32_t length = uint32_t(payload.size());
    request.append(reinterpret_cast<const char*>(&length), 4);
    request.append(reinterpret_cast<const char*>(&type), 4);
    request += payload;
    if (!socket.sendAll(request)) return std::nullopt;

    char header[kHeader];
    if (!socket.receiveExactly(header, kHeader)) return std::nullopt;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return std::nullopt;
    uint32_t replyLength = 0, replyType = 0;
    std::memcpy(&replyLength, header + sizeof kMagic, 4);
    std::memcpy(&replyType, header + sizeof kMagic + 4, 4);
    if (replyType != type || replyLength > maxReply) return std::nullopt;
    std::string reply(replyLength, '\0');
    if (!socket.receiveExactly(reply.data(), replyLength)) return std::nullopt;
    return reply;
}

}  // namespace quorvel::platform::sway
