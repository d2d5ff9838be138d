#include "platform/pipewire/stream_graph.h"

#include <cstdlib>
#include <cstring>

namespace quorvel::platform::pipewire {
namespace {

std::optional<int32_t> positiveNumber(const StreamProps& props, const std::string& key) {
    auto found = props.find(key);
    if (found == props.end()) return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(found->second.c_str(), &end, 10);
    if (end == found->second.c_str() || *end != '\0' || value <= 0 || value > INT32_MAX) return std::nullopt;
    return int32_t(value);
}

template <typename Entry>
void onProxyRemoved(void* data) {
    auto* entry = static_cast<Entry*>(data);
    if (entry->proxy) pw_proxy_destroy(entry->proxy);
}

template <typename Entry>
void onProxyDestroy(void* data) {
    auto* entry = static_cast<Entry*>(data);
    spa_hook_remove(&entry->listener);
    spa_hook_remove(&entry->proxyListener);
    entry->proxy = nullptr;
}

template <typename Entry>
const pw_proxy_events* proxyEvents() {
    static const pw_proxy_events events = [] {
        pw_proxy_events e{};
        e.version = PW_VERSION_PROXY_EVENTS;
        e.removed = &onProxyRemoved<Entry>;
        e.destroy = &onProxyDestroy<Entry>;
        return e;
    }();
    return &events;
}

void onNodeInfo(void* data, const pw_node_info* info) {
    auto* node = static_cast<StreamGraph::Node*>(data);
    if (!(info->change_mask & PW_NODE_CHANGE_MASK_PROPS) || !info->props) return;
    node->props = streamPropsOf(info->props);
    node->complete = true;
}

void onClientInfo(void* data, const pw_client_info* info) {
    auto* client = static_cast<StreamGraph::Client*>(data);
    if (!(info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) || !info->props) return;
    client->props = streamPropsOf(info->props);
}

template <typename Entry>
void destroyEntry(Entry& entry) {
    if (entry.proxy) pw_proxy_destroy(entry.proxy);  // clears entry.proxy through the destroy event
}

}  // namespace

StreamProps streamPropsOf(const spa_dict* dict) {
    StreamProps props;
    if (!dict) return props;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key && item->value) props[item->key] = item->value;
    }
    return props;
}

std::string streamProp(const StreamProps& props, const std::string& key, const std::string& fallback) {
    auto found = props.find(key);
    return found == props.end() ? fallback : found->second;
}

StreamGraph::StreamGraph(pw_core* core, std::function<void()> changed) : changed_(std::move(changed)) {
    static const pw_registry_events events = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &StreamGraph::onGlobal;
        e.global_remove = &StreamGraph::onGlobalRemove;
        return e;
    }();
    registry_ = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    if (registry_) pw_registry_add_listener(registry_, &registryListener_, &events, this);
}

StreamGraph::~StreamGraph() {
    for (auto& [id, node] : nodes_) destroyEntry(*node);
    for (auto& [id, client] : clients_) destroyEntry(*client);
    if (registry_) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
}

std::optional<int32_t> StreamGraph::pidOf(const Node& node) const {
    if (auto pid = positiveNumber(node.props, PW_KEY_APP_PROCESS_ID)) return pid;
    auto clientId = positiveNumber(node.props, PW_KEY_CLIENT_ID);
    if (!clientId) return std::nullopt;
    auto client = clients_.find(uint32_t(*clientId));
    if (client == clients_.end()) return std::nullopt;
    if (auto pid = positiveNumber(client->second->props, PW_KEY_APP_PROCESS_ID)) return pid;
    return positiveNumber(client->second->props, PW_KEY_SEC_PID);
}

const StreamGraph::Node* StreamGraph::nodeNamed(const std::string& name, const std::string& mediaClass) const {
    for (const auto& [id, node] : nodes_)
        if (streamProp(node->props, PW_KEY_NODE_NAME) == name &&
            streamProp(node->props, PW_KEY_MEDIA_CLASS) == mediaClass)
            return node.get();
    return nullptr;
}

void StreamGraph::onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* self = static_cast<StreamGraph*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        self->addNode(id, props);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        StreamProps p = streamPropsOf(props);
        GraphPort port;
        port.id = id;
        port.node = uint32_t(std::strtoul(streamProp(p, PW_KEY_NODE_ID, "0").c_str(), nullptr, 10));
        port.output = streamProp(p, PW_KEY_PORT_DIRECTION) == "out";
        port.monitor = streamProp(p, PW_KEY_PORT_MONITOR) == "true";
        port.channel = streamProp(p, PW_KEY_AUDIO_CHANNEL);
        port.index = uint32_t(std::strtoul(streamProp(p, PW_KEY_PORT_ID, "0").c_str(), nullptr, 10));
        self->ports_[id] = port;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        self->addClient(id, props);
    } else {
        return;
    }
    if (self->changed_) self->changed_();
}

void StreamGraph::onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<StreamGraph*>(data);
    bool known = false;
    if (auto node = self->nodes_.find(id); node != self->nodes_.end()) {
        destroyEntry(*node->second);
        self->nodes_.erase(node);
        known = true;
    }
    if (auto client = self->clients_.find(id); client != self->clients_.end()) {
        destroyEntry(*client->second);
        self->clients_.erase(client);
        known = true;
    }
    known = self->ports_.erase(id) > 0 || known;
    if (known && self->changed_) self->changed_();
}

void StreamGraph::addNode(uint32_t id, const spa_dict* props) {
    static const pw_node_events events = [] {
        pw_node_events e{};
        e.version = PW_VERSION_NODE_EVENTS;
        e.info = [](void* data, const pw_node_info* info) {
            onNodeInfo(data, info);
            auto* node = static_cast<Node*>(data);
            if (node->graph->changed_) node->graph->changed_();
        };
        return e;
    }();
    auto node = std::make_unique<Node>();
    node->id = id;
    node->props = streamPropsOf(props);
    node->graph = this;
    // Only streams need their full properties (pid, link group).
    if (streamProp(node->props, PW_KEY_MEDIA_CLASS).rfind("Stream/", 0) == 0) {
        node->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (node->proxy) {
            pw_proxy_add_object_listener(node->proxy, &node->listener, &events, node.get());
            pw_proxy_add_listener(node->proxy, &node->proxyListener, proxyEvents<Node>(), node.get());
        }
    }
    nodes_[id] = std::move(node);
}

void StreamGraph::addClient(uint32_t id, const spa_dict* props) {
    static const pw_client_events events = [] {
        pw_client_events e{};
        e.version = PW_VERSION_CLIENT_EVENTS;
        e.info = [](void* data, const pw_client_info* info) {
            onClientInfo(data, info);
            auto* client = static_cast<Client*>(data);
            if (client->graph->changed_) client->graph->changed_();
        };
        return e;
    }();
    auto client = std::make_unique<Client>();
    client->id = id;
    client->props = streamPropsOf(props);
    client->graph = this;
    client->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, 0));
    if (client->proxy) {
        pw_proxy_add_object_listener(client->proxy, &client->listener, &events, client.get());
        pw_proxy_add_listener(client->proxy, &client->proxyListener, proxyEvents<Client>(), client.get());
    }
    clients_[id] = std::move(client);
}

}  // namespace quorvel::platform::pipewire
