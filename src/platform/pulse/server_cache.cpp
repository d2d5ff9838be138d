#include "platform/pulse/server_cache.h"

#include <unistd.h>

#include "base/integer_text.h"
#include "platform/linux/client_processes.h"
#include "platform/linux/socket_peers.h"
#include "platform/linux/user_process.h"

namespace quorvel::platform::pulse {
namespace {

int32_t pidIn(const pa_proplist* properties) {
    const char* text = properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    if (!text) return 0;
    auto pid = parseUInt32(text);
    return pid && *pid > 0 && *pid <= uint32_t(INT32_MAX) ? int32_t(*pid) : 0;
}

std::string textIn(const pa_proplist* properties, const char* key) {
    const char* text = properties ? pa_proplist_gets(properties, key) : nullptr;
    return text ? text : "";
}

// What a sink and a source have alike.
template <class Info>
DeviceEntry deviceEntry(const Info& info, uint64_t key) {
    DeviceEntry entry;
    entry.index = info.index;
    entry.key = key;
    entry.name = info.name ? info.name : "";
    entry.description = info.description ? info.description : "";
    entry.sampleFormat = info.sample_spec;
    entry.map = info.channel_map;
    return entry;
}

// A sink input or a source output, with the device it plays on or records.
template <class Info>
StreamEntry streamEntry(const Info& info, uint32_t device) {
    return {info.index, info.client, device, info.corked != 0, pidIn(info.proplist),
            textIn(info.proplist, PA_PROP_MEDIA_NAME), textIn(info.proplist, PA_PROP_APPLICATION_NAME)};
}

}  // namespace

template <class Info, void (ServerCache::*Store)(const Info&)>
void ServerCache::onEntry(pa_context*, const Info* info, int eol, void* data) {
    auto* self = static_cast<ServerCache*>(data);
    if (eol || !info) {
        self->notify();
        return;
    }
    (self->*Store)(*info);
}

const pa_sink_info_cb_t ServerCache::onSink = &ServerCache::onEntry<pa_sink_info, &ServerCache::storeSink>;
const pa_source_info_cb_t ServerCache::onSource = &ServerCache::onEntry<pa_source_info, &ServerCache::storeSource>;
const pa_sink_input_info_cb_t ServerCache::onSinkInput =
    &ServerCache::onEntry<pa_sink_input_info, &ServerCache::storeSinkInput>;
const pa_source_output_info_cb_t ServerCache::onSourceOutput =
    &ServerCache::onEntry<pa_source_output_info, &ServerCache::storeSourceOutput>;
const pa_client_info_cb_t ServerCache::onClient = &ServerCache::onEntry<pa_client_info, &ServerCache::storeClient>;

ServerCache::ServerCache(Context& context) : context_(context) {
    pa_context* c = context_.context();
    pa_context_set_subscribe_callback(c, &ServerCache::onEvent, this);
    request(pa_context_subscribe(
        c,
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                               PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                               PA_SUBSCRIPTION_MASK_CLIENT | PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr));
    request(pa_context_get_server_info(c, &ServerCache::onServer, this));
    request(pa_context_get_client_info_list(c, onClient, this));
    request(pa_context_get_sink_info_list(c, onSink, this));
    request(pa_context_get_source_info_list(c, onSource, this));
    request(pa_context_get_sink_input_info_list(c, onSinkInput, this));
    request(pa_context_get_source_output_info_list(c, onSourceOutput, this));
}

ServerCache::~ServerCache() {
    // Replies still on their way find a null callback (the context goes with us or lives on without us).
    if (context_.context()) pa_context_set_subscribe_callback(context_.context(), nullptr, nullptr);
}

void ServerCache::request(pa_operation* operation) {
    // Fire and forget: the reply finds us through `this`, which outlives the
    // connection it was asked on (the owner drops the cache on loss, before
    // the context goes; the context's end cancels what is pending).
    if (operation) pa_operation_unref(operation);
}

bool ServerCache::catchUp(std::chrono::milliseconds timeout) {
    if (!context_.connected()) return false;
    // Replies come in order: once this one is here, so are those asked before.
    return context_.wait(pa_context_get_server_info(context_.context(), &ServerCache::onServer, this), timeout);
}

void ServerCache::notify() {
    if (changed_) changed_();
}

uint64_t ServerCache::keyFor(bool sink, uint32_t index) {
    const auto& devices = sink ? sinks_ : sources_;
    auto where = devices.find(index);
    return where != devices.end() ? where->second.key : nextKey_++;
}

void ServerCache::fetch(pa_subscription_event_type_t facility, uint32_t index) {
    pa_context* c = context_.context();
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        request(pa_context_get_sink_info_by_index(c, index, onSink, this));
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        request(pa_context_get_source_info_by_index(c, index, onSource, this));
        break;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        request(pa_context_get_sink_input_info(c, index, onSinkInput, this));
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
        request(pa_context_get_source_output_info(c, index, onSourceOutput, this));
        break;
    case PA_SUBSCRIPTION_EVENT_CLIENT:
        request(pa_context_get_client_info(c, index, onClient, this));
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        request(pa_context_get_server_info(c, &ServerCache::onServer, this));
        break;
    default:
        break;
    }
}

void ServerCache::onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
    auto* self = static_cast<ServerCache*>(data);
    auto facility = pa_subscription_event_type_t(type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE) {
        self->fetch(facility, index);
        return;
    }
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK: self->sinks_.erase(index); break;
    case PA_SUBSCRIPTION_EVENT_SOURCE: self->sources_.erase(index); break;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT: self->sinkInputs_.erase(index); break;
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT: self->sourceOutputs_.erase(index); break;
    case PA_SUBSCRIPTION_EVENT_CLIENT:
        self->clients_.erase(index);
        self->clientsChanged_ = true;
        break;
    default: return;
    }
    self->notify();
}

void ServerCache::onServer(pa_context*, const pa_server_info* info, void* data) {
    auto* self = static_cast<ServerCache*>(data);
    if (info) {
        self->defaultSink_ = info->default_sink_name ? info->default_sink_name : "";
        self->defaultSource_ = info->default_source_name ? info->default_source_name : "";
        self->notify();
    }
    self->context_.signal();
}

void ServerCache::storeSink(const pa_sink_info& info) {
    DeviceEntry entry = deviceEntry(info, keyFor(true, info.index));
    entry.sink = true;
    entry.monitorSource = info.monitor_source_name ? info.monitor_source_name : "";
    sinks_[info.index] = std::move(entry);
}

void ServerCache::storeSource(const pa_source_info& info) {
    DeviceEntry entry = deviceEntry(info, keyFor(false, info.index));
    entry.monitorOf = info.monitor_of_sink;
    sources_[info.index] = std::move(entry);
}

void ServerCache::storeSinkInput(const pa_sink_input_info& info) {
    sinkInputs_[info.index] = streamEntry(info, info.sink);
}

void ServerCache::storeSourceOutput(const pa_source_output_info& info) {
    sourceOutputs_[info.index] = streamEntry(info, info.source);
}

void ServerCache::storeClient(const pa_client_info& info) {
    clients_[info.index] = {cameThroughSocket(info.driver ? info.driver : ""), pidIn(info.proplist)};
    clientsChanged_ = true;
}

std::optional<int32_t> ServerCache::daemonProcess() {
    if (daemon_) return daemon_;
    auto own = clients_.find(ownClient());
    if (own == clients_.end()) return std::nullopt;  // not listed yet: ask again on the next read
    // Our own connection came through the socket like any application's; a
    // server that lists it otherwise (pipewire-pulse) numbers its clients in
    // a way the kernel's connections cannot be matched to.
    const char* server = pa_context_get_server(context_.context());
    socketPath_ = server ? socketPathOf(server) : std::string();
    daemon_ = own->second.throughSocket && !socketPath_.empty() ? socketServer(socketPath_) : 0;
    return daemon_;
}

const std::map<uint32_t, int32_t>& ServerCache::processesOfClients(int32_t daemon) {
    if (clientsChanged_) {
        std::vector<int32_t> claims;
        for (const auto& [index, client] : clients_)
            if (client.throughSocket) claims.push_back(client.claim);
        auto peers = connectedClients(daemon, claims, socketPath_);
        clientProcesses_ = socketClientProcesses(clients_, peers, &platform::clientProcesses);
        // Our own connection is always one of them: none at all means the
        // kernel did not answer this time, so ask again on the next read.
        clientsChanged_ = peers.empty();
    }
    return clientProcesses_;
}

int32_t ServerCache::ownerOf(const StreamEntry& stream) {
    int32_t claimed = stream.pid;
    auto client = clients_.find(stream.client);
    if (!claimed && client != clients_.end()) claimed = client->second.claim;
    auto daemon = daemonProcess();
    if (!daemon) return 0;
    if (*daemon == 0) {
        // The kernel cannot say who the clients are: no sock_diag, a daemon
        // in another network namespace or of another user (a system-wide
        // one), not reached through a unix socket, or not PulseAudio itself.
        // The number is then the client's own word, and a pid that is no
        // running process of ours is nobody we could name.
        return isRunningProcessOf(claimed, ::getuid()) ? claimed : 0;
    }
    // Streams of the daemon's own modules, and clients the kernel shows
    // nobody for, have no process.
    const auto& processes = processesOfClients(*daemon);
    auto where = processes.find(stream.client);
    return where == processes.end() ? 0 : streamOwner(where->second, claimed, ::getuid());
}

const DeviceEntry* ServerCache::sinkNamed(const std::string& name) const {
    for (const auto& [index, sink] : sinks_)
        if (sink.name == name) return &sink;
    return nullptr;
}

const DeviceEntry* ServerCache::sourceNamed(const std::string& name) const {
    for (const auto& [index, source] : sources_)
        if (source.name == name) return &source;
    return nullptr;
}

}  // namespace quorvel::platform::pulse
