// What the server has, kept current: sinks, sources, sink inputs, source
// outputs, clients and the defaults. Made on a ready connection, it asks
// for every list once and subscribes; each subscription event fetches the
// one object it names again (or forgets it). Lives on the loop: read it
// under the lock, it changes on the loop thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/pulse/context.h"
#include "platform/pulse/daemon_clients.h"

namespace quorvel::platform::pulse {

struct DeviceEntry {
    uint32_t index = PA_INVALID_INDEX;
    uint64_t key = 0;  // by first sight on this connection: the order devices appeared
    bool sink = false;
    std::string name, description;
    std::string monitorSource;               // of a sink: its monitor source's name
    uint32_t monitorOf = PA_INVALID_INDEX;   // of a source: the sink it monitors
    pa_sample_spec sampleFormat{};
    pa_channel_map map{};
};

struct StreamEntry {
    uint32_t index = PA_INVALID_INDEX;
    uint32_t client = PA_INVALID_INDEX;
    uint32_t device = PA_INVALID_INDEX;  // the sink a sink input plays on, the source a source output records
    bool corked = false;
    int32_t pid = 0;  // application.process.id of the stream, 0 when it has none
    std::string mediaName;
    std::string applicationName;
};

class ServerCache {
public:
    // Under the lock, on a ready connection.
    explicit ServerCache(Context& context);
    ~ServerCache();
    ServerCache(const ServerCache&) = delete;
    ServerCache& operator=(const ServerCache&) = delete;

    // Runs on the loop thread after every change the cache took in.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // Under the lock: returns once the server answered everything asked
    // before; the defaults are refreshed on the way. False on timeout or loss.
    bool catchUp(std::chrono::milliseconds timeout);

    const std::map<uint32_t, DeviceEntry>& sinks() const { return sinks_; }
    const std::map<uint32_t, DeviceEntry>& sources() const { return sources_; }
    const std::map<uint32_t, StreamEntry>& sinkInputs() const { return sinkInputs_; }
    const std::map<uint32_t, StreamEntry>& sourceOutputs() const { return sourceOutputs_; }
    const std::string& defaultSink() const { return defaultSink_; }
    const std::string& defaultSource() const { return defaultSource_; }
    // The pid that owns a stream: the process the kernel says is at the
    // other end of its client's connection (its own application.process.id,
    // else its client's, only picks a process inside that one's sandbox); 0
    // when unknown or not a running process of this user.
    int32_t ownerOf(const StreamEntry& stream);
    // This connection's own client index: its streams are ours.
    uint32_t ownClient() const { return pa_context_get_index(context_.context()); }

    const DeviceEntry* sinkNamed(const std::string& name) const;
    const DeviceEntry* sourceNamed(const std::string& name) const;

private:
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data);
    static void onServer(pa_context* context, const pa_server_info* info, void* data);
    // libpulse answers a list or a lookup with one call per entry, then one
    // with eol set: each entry is stored, the end announces the change.
    template <class Info, void (ServerCache::*Store)(const Info&)>
    static void onEntry(pa_context* context, const Info* info, int eol, void* data);
    void storeSink(const pa_sink_info& info);
    void storeSource(const pa_source_info& info);
    void storeSinkInput(const pa_sink_input_info& info);
    void storeSourceOutput(const pa_source_output_info& info);
    void storeClient(const pa_client_info& info);
    static const pa_sink_info_cb_t onSink;
    static const pa_source_info_cb_t onSource;
    static const pa_sink_input_info_cb_t onSinkInput;
    static const pa_source_output_info_cb_t onSourceOutput;
    static const pa_client_info_cb_t onClient;
    void request(pa_operation* operation);
    void fetch(pa_subscription_event_type_t facility, uint32_t index);
    void notify();
    uint64_t keyFor(bool sink, uint32_t index);
    // The daemon's pid on the kernel's word, 0 when it cannot say; nothing
    // until our own client is listed.
    std::optional<int32_t> daemonProcess();
    const std::map<uint32_t, int32_t>& processesOfClients(int32_t daemon);

    Context& context_;
    std::map<uint32_t, DeviceEntry> sinks_, sources_;
    std::map<uint32_t, StreamEntry> sinkInputs_, sourceOutputs_;
    std::map<uint32_t, DaemonClient> clients_;
    // The daemon's pid on the kernel's word, once asked (0: the kernel cannot
    // say), and its clients' processes, made again when the clients change.
    std::optional<int32_t> daemon_;
    std::string socketPath_;
    std::map<uint32_t, int32_t> clientProcesses_;
    bool clientsChanged_ = true;
    std::string defaultSink_, defaultSource_;
    uint64_t nextKey_ = 1;
    std::function<void()> changed_;
};

}  // namespace quorvel::platform::pulse
