// What the process tap needs to know of the PipeWire graph, kept current from
// registry events on the loop thread: nodes (bound, for their full
// properties), their ports, and clients (bound, for the pid of pulse clients).
// Touch it only on the loop thread or under the loop lock.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::platform::pipewire {

using StreamProps = std::map<std::string, std::string>;

struct GraphPort {
    uint32_t id = 0;
    uint32_t node = 0;
    bool output = false;
    bool monitor = false;
    std::string channel;  // audio.channel
    uint32_t index = 0;   // port.id
};

class StreamGraph {
public:
    // Call under the loop lock; `changed` runs on the loop thread after every update.
    StreamGraph(pw_core* core, std::function<void()> changed);
    ~StreamGraph();  // under the loop lock
    StreamGraph(const StreamGraph&) = delete;
    StreamGraph& operator=(const StreamGraph&) = delete;

    struct Node {
        uint32_t id = 0;
        StreamProps props;  // the global's, replaced by the bound proxy's once they arrive
        bool complete = false;  // the bound proxy's properties have arrived
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        spa_hook proxyListener{};
        StreamGraph* graph = nullptr;
    };
    struct Client {
        uint32_t id = 0;
        StreamProps props;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        spa_hook proxyListener{};
        StreamGraph* graph = nullptr;
    };

    const std::map<uint32_t, std::unique_ptr<Node>>& nodes() const { return nodes_; }
    const std::map<uint32_t, GraphPort>& ports() const { return ports_; }
    // The process that owns a node: its application.process.id, else its
    // client's application.process.id or pipewire.sec.pid.
    std::optional<int32_t> pidOf(const Node& node) const;
    // A node with this node.name and media.class.
    const Node* nodeNamed(const std::string& name, const std::string& mediaClass) const;

private:
    static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
                         const spa_dict* props);
    static void onGlobalRemove(void* data, uint32_t id);
    void addNode(uint32_t id, const spa_dict* props);
    void addClient(uint32_t id, const spa_dict* props);

    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    std::function<void()> changed_;
    std::map<uint32_t, std::unique_ptr<Node>> nodes_;
    std::map<uint32_t, GraphPort> ports_;
    std::map<uint32_t, std::unique_ptr<Client>> clients_;
};

StreamProps streamPropsOf(const spa_dict* dict);
std::string streamProp(const StreamProps& props, const std::string& key, const std::string& fallback = "");

}  // namespace quorvel::platform::pipewire
