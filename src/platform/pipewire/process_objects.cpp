#include "platform/pipewire/process_objects.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/integer_text.h"
#include "platform/linux/client_processes.h"
#include "platform/linux/proc_files.h"
#include "platform/linux/socket_peers.h"
#include "platform/pipewire/graph_view_builder.h"

namespace quorvel::platform::pipewire {
namespace {

int32_t pidFrom(const std::string& text) {
    auto value = parseInt32(text);
    return value && *value > 0 ? *value : 0;
}

std::string propertyOf(const ClientEntry& client, std::string_view key) {
    auto where = client.props.find(key);
    return where == client.props.end() ? std::string() : where->second;
}

// pipewire-pulse connects to PipeWire once per pulse client, with the pulse
// client's properties but its own credentials. A client may write any
// client.api, so the credential must also be pipewire-pulse (a name of the
// pipewire binary).
bool isPulseClient(const ClientEntry& client, int32_t credential) {
    if (propertyOf(client, "client.api") != "pipewire-pulse") return false;
    std::string executable = linux_proc::executableName(credential);
    return executable == "pipewire-pulse" || executable == "pipewire";
}

uint64_t connectionOrder(const ClientEntry& client) {
    return parseUInt64(propertyOf(client, PW_KEY_OBJECT_SERIAL)).value_or(client.globalId);
}

}  // namespace

int32_t StreamOwnerLookup::pulseClientProcess(const ClientEntry& client, int32_t server) {
    auto [known, added] = pulseClients_.try_emplace(server);
    if (added) {
        std::vector<std::pair<uint64_t, const ClientEntry*>> clients;
        for (const auto& [id, entry] : graph_.clients())
            if (pidFrom(propertyOf(*entry, PW_KEY_SEC_PID)) == server && isPulseClient(*entry, server))
                clients.emplace_back(connectionOrder(*entry), entry.get());
        std::sort(clients.begin(), clients.end());
        std::vector<int32_t> claims;
        for (const auto& [order, entry] : clients) claims.push_back(pidFrom(propertyOf(*entry, PW_KEY_APP_PROCESS_ID)));
        auto processes = clientProcesses(claims, connectedClients(server, claims));
        for (size_t i = 0; i < clients.size(); ++i) known->second.emplace(clients[i].second->globalId, processes[i]);
    }
    auto where = known->second.find(client.globalId);
    return where == known->second.end() ? 0 : where->second;
}

int32_t StreamOwnerLookup::ownerOf(const NodeEntry& node) {
    const ClientEntry* client = graph_.client(parseUInt32(node.prop(PW_KEY_CLIENT_ID)).value_or(SPA_ID_INVALID));
    if (!client) return 0;
    int32_t credential = pidFrom(propertyOf(*client, PW_KEY_SEC_PID));
    if (credential && isPulseClient(*client, credential)) credential = pulseClientProcess(*client, credential);
    int32_t claimed = pidFrom(node.prop(PW_KEY_APP_PROCESS_ID));
    if (!claimed) claimed = pidFrom(propertyOf(*client, PW_KEY_APP_PROCESS_ID));
    return streamOwner(credential, claimed, ::getuid());
}

std::map<int32_t, ProcessActivity> processActivity(const Graph& graph) {
    return processActivity(viewOf(graph, StreamOwners::resolve));
}

}  // namespace quorvel::platform::pipewire
