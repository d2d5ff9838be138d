#include "platform/pulse/daemon_clients.h"

namespace quorvel::platform::pulse {

std::string socketPathOf(std::string_view server) {
    if (!server.empty() && server.front() == '{') {
        auto end = server.find('}');
        if (end == std::string_view::npos) return {};
        server.remove_prefix(end + 1);
    }
    constexpr std::string_view unixPrefix = "unix:";
    if (server.substr(0, unixPrefix.size()) == unixPrefix) server.remove_prefix(unixPrefix.size());
    if (server.empty() || server.front() != '/') return {};
    return std::string(server);
}

bool cameThroughSocket(std::string_view driver) { return driver == "protocol-native.c"; }

std::map<uint32_t, int32_t> socketClientProcesses(const std::map<uint32_t, DaemonClient>& clients,
                                                  const std::vector<int32_t>& peers, const ClientPairing& pair) {
    std::vector<uint32_t> indexes;
    std::vector<int32_t> claims;
    for (const auto& [index, client] : clients) {
        if (!client.throughSocket) continue;
        indexes.push_back(index);
        claims.push_back(client.claim);
    }
    std::map<uint32_t, int32_t> processes;
    if (indexes.empty()) return processes;
    auto paired = pair(claims, peers);
    for (size_t i = 0; i < indexes.size(); ++i) processes.emplace(indexes[i], i < paired.size() ? paired[i] : 0);
    return processes;
}

}  // namespace quorvel::platform::pulse
