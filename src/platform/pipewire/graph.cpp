#include "platform/pipewire/graph.h"

#include <spa/param/param.h>
#include <spa/utils/dict.h>

#include <cstdlib>
#include <cstring>

#include "base/integer_text.h"

namespace quorvel::platform::pipewire {
namespace {

Properties copyProperties(const spa_dict* dict) {
    Properties props;
    if (!dict) return props;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key && item->value) props.emplace(item->key, item->value);
    }
    return props;
}

uint32_t numberOr(const Properties& props, std::string_view key, uint32_t fallback) {
    auto where = props.find(key);
    if (where == props.end()) return fallback;
    return parseUInt32(where->second).value_or(fallback);
}

// Event tables live for the whole process: hooks point at them.
void onNodeInfo(void* data, const pw_node_info* info) {
    auto* node = static_cast<NodeEntry*>(data);
    if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) node->props = copyProperties(info->props);
    if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) node->state = info->state;
    if (node->graph) node->graph->changed();
}

void onNodeParam(void* data, int, uint32_t id, uint32_t index, uint32_t, const spa_pod* param) {
    auto* node = static_cast<NodeEntry*>(data);
    auto format = parseRawAudioFormat(param);
    if (!format) return;
    if (id == SPA_PARAM_Format) node->format = format;
    else if (id == SPA_PARAM_EnumFormat && (index == 0 || !node->enumFormat)) node->enumFormat = format;
}

const pw_node_events nodeEvents = [] {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = onNodeInfo;
    events.param = onNodeParam;
    return events;
}();

void onClientInfo(void* data, const pw_client_info* info) {
    auto* client = static_cast<ClientEntry*>(data);
    if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) client->props = copyProperties(info->props);
    if (client->graph) client->graph->changed();
}

const pw_client_events clientEvents = [] {
    pw_client_events events{};
    events.version = PW_VERSION_CLIENT_EVENTS;
    events.info = onClientInfo;
    return events;
}();

void onPortInfo(void* data, const pw_port_info* info) {
    auto* port = static_cast<PortEntry*>(data);
    port->direction = info->direction;
    if (info->change_mask & PW_PORT_CHANGE_MASK_PROPS) {
        port->props = copyProperties(info->props);
        port->node = numberOr(port->props, PW_KEY_NODE_ID, port->node);
        if (auto where = port->props.find(PW_KEY_AUDIO_CHANNEL); where != port->props.end())
            port->channel = where->second;
    }
    if (port->graph) port->graph->changed();
}

const pw_port_events portEvents = [] {
    pw_port_events events{};
    events.version = PW_VERSION_PORT_EVENTS;
    events.info = onPortInfo;
    return events;
}();

void onLinkInfo(void* data, const pw_link_info* info) {
    auto* link = static_cast<LinkEntry*>(data);
    link->outputNode = info->output_node_id;
    link->outputPort = info->output_port_id;
    link->inputNode = info->input_node_id;
    link->inputPort = info->input_port_id;
    link->state = info->state;
}

const pw_link_events linkEvents = [] {
    pw_link_events events{};
    events.version = PW_VERSION_LINK_EVENTS;
    events.info = onLinkInfo;
    return events;
}();

int onMetadataProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) {
    auto* metadata = static_cast<MetadataEntry*>(data);
    if (subject != PW_ID_CORE) return 0;
    if (!key) metadata->values.clear();
    else if (!value) metadata->values.erase(key);
    else metadata->values[key] = value;
    return 0;
}

const pw_metadata_events metadataEvents = [] {
    pw_metadata_events events{};
    events.version = PW_VERSION_METADATA_EVENTS;
    events.property = onMetadataProperty;
    return events;
}();

const pw_registry_events& registryEvents(decltype(pw_registry_events::global) global,
                                         decltype(pw_registry_events::global_remove) remove) {
    static const pw_registry_events events = [&] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = global;
        e.global_remove = remove;
        return e;
    }();
    return events;
}

}  // namespace

BoundProxy::~BoundProxy() {
    spa_hook_remove(&objectListener_);
    pw_proxy_destroy(proxy_);
}

std::string NodeEntry::prop(std::string_view key) const {
    auto where = props.find(key);
    return where == props.end() ? std::string() : where->second;
}

const std::string& NodeEntry::mediaClass() const {
    static const std::string none;
    auto where = props.find(std::string_view(PW_KEY_MEDIA_CLASS));
    return where == props.end() ? none : where->second;
}

Graph::Graph(Connection& connection) : connection_(connection) {
    if (!connection_.connected()) return;
    registry_ = pw_core_get_registry(connection_.core(), PW_VERSION_REGISTRY, 0);
    if (registry_)
        pw_registry_add_listener(registry_, &registryListener_, &registryEvents(onGlobal, onGlobalRemove), this);
}

Graph::~Graph() {
    nodes_.clear();
    clients_.clear();
    ports_.clear();
    links_.clear();
    metadata_.clear();
    if (registry_) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
}

const NodeEntry* Graph::node(uint32_t globalId) const {
    auto where = nodes_.find(globalId);
    return where == nodes_.end() ? nullptr : where->second.get();
}

const ClientEntry* Graph::client(uint32_t globalId) const {
    auto where = clients_.find(globalId);
    return where == clients_.end() ? nullptr : where->second.get();
}

std::optional<std::string> Graph::metadata(std::string_view name, std::string_view key) const {
    for (const auto& [id, entry] : metadata_) {
        if (entry->name != name) continue;
        auto where = entry->values.find(std::string(key));
        if (where != entry->values.end()) return where->second;
    }
    return std::nullopt;
}

pw_proxy* Graph::bind(uint32_t id, const char* type, uint32_t version) {
    auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, type, version, 0));
    if (proxy) ++bindCount_;
    return proxy;
}

void Graph::onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* self = static_cast<Graph*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) self->bindNode(id, props);
    else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) self->bindClient(id);
    else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) self->bindPort(id, props);
    else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) self->bindLink(id, props);
    else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        const char* name = props ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
        if (name && (std::strcmp(name, "default") == 0 || std::strcmp(name, "settings") == 0))
            self->bindMetadata(id, name);
    }
    self->changed();
}

void Graph::onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<Graph*>(data);
    self->nodes_.erase(id);
    self->clients_.erase(id);
    self->ports_.erase(id);
    self->links_.erase(id);
    self->metadata_.erase(id);
    self->changed();
}

void Graph::bindNode(uint32_t id, const spa_dict* props) {
    pw_proxy* proxy = bind(id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE);
    if (!proxy) return;
    auto entry = std::make_unique<NodeEntry>();
    entry->graph = this;
    entry->globalId = id;
    entry->props = copyProperties(props);
    const char* serial = props ? spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL) : nullptr;
    auto parsed = serial ? parseUInt64(serial) : std::nullopt;
    entry->serial = parsed ? *parsed : (uint64_t(1) << 40) + id;
    entry->proxy = std::make_unique<BoundProxy>(proxy);
    pw_node_add_listener(reinterpret_cast<pw_node*>(proxy), &entry->proxy->objectListener(), &nodeEvents,
                         entry.get());
    uint32_t params[] = {SPA_PARAM_EnumFormat, SPA_PARAM_Format};
    pw_node_subscribe_params(reinterpret_cast<pw_node*>(proxy), params, SPA_N_ELEMENTS(params));
    nodes_[id] = std::move(entry);
}

void Graph::bindClient(uint32_t id) {
    pw_proxy* proxy = bind(id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT);
    if (!proxy) return;
    auto entry = std::make_unique<ClientEntry>();
    entry->graph = this;
    entry->globalId = id;
    entry->proxy = std::make_unique<BoundProxy>(proxy);
    pw_client_add_listener(reinterpret_cast<pw_client*>(proxy), &entry->proxy->objectListener(), &clientEvents,
                           entry.get());
    clients_[id] = std::move(entry);
}

void Graph::bindPort(uint32_t id, const spa_dict* props) {
    pw_proxy* proxy = bind(id, PW_TYPE_INTERFACE_Port, PW_VERSION_PORT);
    if (!proxy) return;
    auto entry = std::make_unique<PortEntry>();
    entry->graph = this;
    entry->globalId = id;
    // The global's properties already tell node, direction and channel: a new
    // stream's ports can be linked before their info arrives.
    entry->props = copyProperties(props);
    entry->node = numberOr(entry->props, PW_KEY_NODE_ID, 0);
    if (auto where = entry->props.find(PW_KEY_PORT_DIRECTION); where != entry->props.end())
        entry->direction = where->second == "out" ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT;
    if (auto where = entry->props.find(PW_KEY_AUDIO_CHANNEL); where != entry->props.end())
        entry->channel = where->second;
    entry->proxy = std::make_unique<BoundProxy>(proxy);
    pw_port_add_listener(reinterpret_cast<pw_port*>(proxy), &entry->proxy->objectListener(), &portEvents,
                         entry.get());
    ports_[id] = std::move(entry);
}

void Graph::bindLink(uint32_t id, const spa_dict* props) {
    pw_proxy* proxy = bind(id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK);
    if (!proxy) return;
    auto entry = std::make_unique<LinkEntry>();
    entry->globalId = id;
    // Known from the global already, before the info arrives.
    Properties global = copyProperties(props);
    entry->outputNode = numberOr(global, PW_KEY_LINK_OUTPUT_NODE, 0);
    entry->outputPort = numberOr(global, PW_KEY_LINK_OUTPUT_PORT, 0);
    entry->inputNode = numberOr(global, PW_KEY_LINK_INPUT_NODE, 0);
    entry->inputPort = numberOr(global, PW_KEY_LINK_INPUT_PORT, 0);
    entry->proxy = std::make_unique<BoundProxy>(proxy);
    pw_link_add_listener(reinterpret_cast<pw_link*>(proxy), &entry->proxy->objectListener(), &linkEvents,
                         entry.get());
    links_[id] = std::move(entry);
}

void Graph::bindMetadata(uint32_t id, const char* name) {
    pw_proxy* proxy = bind(id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA);
    if (!proxy) return;
    auto entry = std::make_unique<MetadataEntry>();
    entry->globalId = id;
    entry->name = name;
    entry->proxy = std::make_unique<BoundProxy>(proxy);
    pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(proxy), &entry->proxy->objectListener(),
                             &metadataEvents, entry.get());
    metadata_[id] = std::move(entry);
}

}  // namespace quorvel::platform::pipewire
