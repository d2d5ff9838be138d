// The registry cache: every node, client, port and link of the daemon, and
// the "default" and "settings" metadata, each bound so that its full
// properties (which only the bound proxy's info events carry) stay current.
// Mutated only on the loop thread; read under the loop lock.
#pragma once

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/pipewire/audio_format.h"
#include "platform/pipewire/connection.h"

namespace quorvel::platform::pipewire {

using Properties = std::map<std::string, std::string, std::less<>>;

class Graph;

// A bound proxy with its listeners; destroyed under the loop lock.
class BoundProxy {
public:
    BoundProxy(pw_proxy* proxy) : proxy_(proxy) {}
    ~BoundProxy();
    BoundProxy(const BoundProxy&) = delete;
    BoundProxy& operator=(const BoundProxy&) = delete;
    pw_proxy* get() const { return proxy_; }
    spa_hook& objectListener() { return objectListener_; }

private:
    pw_proxy* proxy_;
    spa_hook objectListener_{};
};

struct NodeEntry {
    Graph* graph = nullptr;               // told of every change of this entry
    uint32_t globalId = 0;
    uint64_t serial = 0;
    Properties props;
    pw_node_state state = PW_NODE_STATE_CREATING;
    std::optional<RawAudioFormat> format;       // the Format param, once the node ran
    std::optional<RawAudioFormat> enumFormat;   // its first EnumFormat
    std::unique_ptr<BoundProxy> proxy;

    std::string prop(std::string_view key) const;
    const std::string& mediaClass() const;
};

struct ClientEntry {
    Graph* graph = nullptr;
    uint32_t globalId = 0;
    Properties props;
    std::unique_ptr<BoundProxy> proxy;
};

struct PortEntry {
    Graph* graph = nullptr;
    uint32_t globalId = 0;
    uint32_t node = 0;                    // global id of its node
    pw_direction direction = PW_DIRECTION_INPUT;
    std::string channel;                  // audio.channel, e.g. "FL", "MONO"
    Properties props;
    std::unique_ptr<BoundProxy> proxy;
};

struct LinkEntry {
    uint32_t globalId = 0;
    uint32_t outputNode = 0, outputPort = 0, inputNode = 0, inputPort = 0;
    pw_link_state state = PW_LINK_STATE_INIT;
    std::unique_ptr<BoundProxy> proxy;
};

struct MetadataEntry {
    uint32_t globalId = 0;
    std::string name;
    std::map<std::string, std::string> values;  // subject 0 only
    std::unique_ptr<BoundProxy> proxy;
};

class Graph {
public:
    // Both under the loop lock.
    explicit Graph(Connection& connection);
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Counts every global bound so far: a round trip that bound nothing new
    // means the cache has caught up with the daemon.
    uint64_t bindCount() const { return bindCount_; }

    const std::map<uint32_t, std::unique_ptr<NodeEntry>>& nodes() const { return nodes_; }
    const std::map<uint32_t, std::unique_ptr<ClientEntry>>& clients() const { return clients_; }
    const std::map<uint32_t, std::unique_ptr<PortEntry>>& ports() const { return ports_; }
    const std::map<uint32_t, std::unique_ptr<LinkEntry>>& links() const { return links_; }
    const NodeEntry* node(uint32_t globalId) const;
    const ClientEntry* client(uint32_t globalId) const;
    // Runs on the loop thread after every change of a node, client or port
    // (the process tap follows streams with it).
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }
    void changed() const {
        if (changeHandler_) changeHandler_();
    }
    // A value of the named metadata object ("default", "settings"), subject 0.
    std::optional<std::string> metadata(std::string_view name, std::string_view key) const;

private:
    static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
                         const spa_dict* props);
    static void onGlobalRemove(void* data, uint32_t id);
    void bindNode(uint32_t id, const spa_dict* props);
    void bindClient(uint32_t id);
    void bindPort(uint32_t id, const spa_dict* props);
    void bindLink(uint32_t id, const spa_dict* props);
    void bindMetadata(uint32_t id, const char* name);
    pw_proxy* bind(uint32_t id, const char* type, uint32_t version);

    Connection& connection_;
    std::function<void()> changeHandler_;
    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    uint64_t bindCount_ = 0;
    std::map<uint32_t, std::unique_ptr<NodeEntry>> nodes_;
    std::map<uint32_t, std::unique_ptr<ClientEntry>> clients_;
    std::map<uint32_t, std::unique_ptr<PortEntry>> ports_;
    std::map<uint32_t, std::unique_ptr<LinkEntry>> links_;
    std::map<uint32_t, std::unique_ptr<MetadataEntry>> metadata_;
};

}  // namespace quorvel::platform::pipewire
