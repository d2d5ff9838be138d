#include "platform/pipewire/process_objects.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/linux/sandbox_pid.h"
#include "platform/pipewire/device_model.h"

namespace quorvel::platform::pipewire {
namespace {

int32_t pidFrom(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value <= 0 || value > INT32_MAX) return 0;
    return int32_t(value);
}

int32_t clientPid(const Graph& graph, const NodeEntry& node) {
    const ClientEntry* client = graph.client(uint32_t(std::strtoul(node.prop(PW_KEY_CLIENT_ID).c_str(), nullptr, 10)));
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
    const ClientEntry* client = graph.client(uint32_t(std::strtoul(node.prop(PW_KEY_CLIENT_ID).c_str(), nullptr, 10)));
    auto clientProp = [client](std::string_view key) {
        if (!client) return std::string();
        auto where = client->props.find(key);
        return where == client->props.end() ? std::string() : where->second;
    };
    std::string binary = node.prop(PW_KEY_APP_PROCESS_BINARY);
    if (binary.empty()) binary = clientProp(PW_KEY_APP_PROCESS_BINARY);
    return hostProcessId({pid, binary, clientProp("pipewire.access.portal.app_id")});
}

bool isApplicationStream(const NodeEntry& node) {
    const auto& mediaClass = node.mediaClass();
    if (mediaClass != "Stream/Output/Audio" && mediaClass != "Stream/Input/Audio") return false;
    return node.prop(PW_KEY_NODE_LINK_GROUP).empty();
}

bool recordsFromMicrophone(const Graph& graph, const NodeEntry& node) {
    if (node.prop(PW_KEY_STREAM_CAPTURE_SINK) == "true") return false;
    for (const auto& [id, link] : graph.links()) {
        if (link->inputNode != node.globalId) continue;
        const NodeEntry* from = graph.node(link->outputNode);
        if (from && isDevice(*from) && isSource(*from)) return true;
    }
    return false;
}

std::map<int32_t, ProcessActivity> processActivity(const Graph& graph) {
    std::map<int32_t, ProcessActivity> processes;
    for (const auto& [id, node] : graph.nodes()) {
        if (!isApplicationStream(*node)) continue;
        int32_t pid = streamOwner(graph, *node);
        // Only this process's own streams are left out: other instances of
        // the agent record and play like any application.
        if (pid <= 0 || pid == int32_t(getpid())) continue;
        auto& activity = processes[pid];
        if (node->state != PW_NODE_STATE_RUNNING) continue;
        if (node->mediaClass() == "Stream/Output/Audio") activity.output = true;
        else if (recordsFromMicrophone(graph, *node)) {
            activity.input = true;
            if (auto name = node->prop(PW_KEY_MEDIA_NAME); !name.empty()) activity.inputNames.push_back(name);
        }
    }
    return processes;
}

}  // namespace quorvel::platform::pipewire
