#include "platform/pipewire/process_objects.h"

#include <cstdlib>

#include "base/integer_text.h"
#include "platform/linux/sandbox_pid.h"
#include "platform/pipewire/graph_view_builder.h"

namespace quorvel::platform::pipewire {
namespace {

int32_t pidFrom(const std::string& text) {
    auto value = parseInt32(text);
    return value && *value > 0 ? *value : 0;
}

int32_t clientPid(const Graph& graph, const NodeEntry& node) {
    const ClientEntry* client = graph.client(parseUInt32(node.prop(PW_KEY_CLIENT_ID)).value_or(SPA_ID_INVALID));
    if (!client) return 0;
    for (const char* key : {PW_KEY_APP_PROCESS_ID, PW_KEY_SEC_PID}) {
        auto where = client->props.find(std::string_view(key));
        if (where != client->props.end())
            if (int32_t pid = pidFrom(where->second)) return pid;
    }
    return 0;
}

}  // namespace

int32_t streamOwner(const Graph& graph, const NodeEntry& node) {
    int32_t pid = pidFrom(node.prop(PW_KEY_APP_PROCESS_ID));
    if (!pid) pid = clientPid(graph, node);
    // A sandboxed client reports its pid inside the sandbox.
    const ClientEntry* client = graph.client(parseUInt32(node.prop(PW_KEY_CLIENT_ID)).value_or(SPA_ID_INVALID));
    auto clientProp = [client](std::string_view key) {
        if (!client) return std::string();
        auto where = client->props.find(key);
        return where == client->props.end() ? std::string() : where->second;
    };
    std::string binary = node.prop(PW_KEY_APP_PROCESS_BINARY);
    if (binary.empty()) binary = clientProp(PW_KEY_APP_PROCESS_BINARY);
    return hostProcessId({pid, binary, clientProp("pipewire.access.portal.app_id")});
}

std::map<int32_t, ProcessActivity> processActivity(const Graph& graph) {
    return processActivity(viewOf(graph, StreamOwners::resolve));
}

}  // namespace quorvel::platform::pipewire
