#include "platform/pipewire/tap_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/integer_text.h"
#include "platform/audio_statuses.h"
#include "platform/linux/audio_model/aggregate_request.h"
#include "platform/pipewire/graph_view_builder.h"

namespace quorvel::platform::pipewire {
namespace {

// 6 s of float stereo at 96 kHz: more than the 5 s the ring must hold at any usual rate.
constexpr size_t kRingBytes = size_t(96000) * 2 * sizeof(float) * 6;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

constexpr auto kRoundTrip = std::chrono::milliseconds(2000);
// A gone link is made again after at most this long; a pair that keeps
// failing is tried again at this pace, never in a busy loop.
constexpr auto kRelinkInterval = std::chrono::milliseconds(200);

bool debugging() { return std::getenv("QUORVEL_AUDIO_DEBUG") != nullptr; }

}  // namespace

TapEngine::TapEngine(Connection& connection) : connection_(connection) {
    Connection::Lock lock(connection_);
    if (connection_.loop())
        retryTimer_ = pw_loop_add_timer(pw_thread_loop_get_loop(connection_.loop()), &TapEngine::onRetry, this);
}

TapEngine::~TapEngine() {
    procs_.stopAll();
    Connection::Lock lock(connection_);
    const bool answered = available();
    detach();
    aggregates_.clear();
    if (retryTimer_) pw_loop_destroy_source(pw_thread_loop_get_loop(connection_.loop()), retryTimer_);
    retryTimer_ = nullptr;
    // Gone from the daemon before the process may end.
    if (answered) connection_.roundTrip(kRoundTrip);
}

void TapEngine::detach() {
    if (graph_) graph_->setChangeHandler(nullptr);
    graph_ = nullptr;
    for (auto& [id, aggregate] : aggregates_) {
        destroyLinks(aggregate);
        aggregate.node.reset();
    }
}

void TapEngine::attach(Graph* graph) {
    detach();
    graph_ = graph;
    if (!graph_) return;
    graph_->setChangeHandler([this] { reconcile(); });
    // The links follow as soon as the new nodes' ports are registered.
    for (auto& [id, aggregate] : aggregates_)
        if (makeNode(aggregate)) aggregate.node->setDelivering(procs_.delivering(id));
}

bool TapEngine::makeNode(Aggregate& aggregate) {
    if (!available()) return false;
    aggregate.node = std::make_unique<CaptureNode>(connection_.core(), aggregate.nodeName, aggregate.rate, aggregate.ring);
    if (aggregate.node->valid()) return true;
    aggregate.node.reset();
    return false;
}

void TapEngine::scheduleRetry(std::chrono::milliseconds delay) {
    if (!retryTimer_) return;
    timespec when{};
    auto nanoseconds = std::chrono::nanoseconds(std::max(delay, std::chrono::milliseconds(1))).count();
    when.tv_sec = time_t(nanoseconds / 1000000000);
    when.tv_nsec = long(nanoseconds % 1000000000);
    pw_loop_update_timer(pw_thread_loop_get_loop(connection_.loop()), retryTimer_, &when, nullptr, false);
}

void TapEngine::onRetry(void* data, uint64_t) { static_cast<TapEngine*>(data)->reconcile(); }

void TapEngine::catchUp() {
    // Until a round trip binds nothing new, the cache may miss what the daemon has.
    for (int round = 0; round < 10 && available(); ++round) {
        uint64_t bound = graph_->bindCount();
        if (!connection_.roundTrip(kRoundTrip) || graph_->bindCount() == bound) return;
    }
}

uint32_t TapEngine::clockRate() const {
    if (graph_) {
        if (auto rate = graph_->metadata("settings", "clock.rate")) {
            uint32_t value = parseUInt32(*rate).value_or(0);
            if (value > 0) return value;
        }
    }
    return 48000;
}

OSStatus TapEngine::createTap(AudioObjectID tap, const CATapDescription& description,
                              const std::set<int32_t>& pids) {
    Connection::Lock lock(connection_);
    if (!available()) return kTapNoAudioServer;
    catchUp();
    taps_.add(tap, description, pids);
    reconcile();
    return noErr;
}

OSStatus TapEngine::setTapProcesses(AudioObjectID tap, const std::set<int32_t>& pids) {
    Connection::Lock lock(connection_);
    if (OSStatus status = taps_.setProcesses(tap, pids); status != noErr) return status;
    reconcile();
    // The links of processes no longer listed are gone from the daemon before
    // we return: a busy daemon would otherwise mix them in a while longer.
    if (available()) connection_.roundTrip(kRoundTrip);
    return noErr;
}

OSStatus TapEngine::destroyTap(AudioObjectID tap) {
    Connection::Lock lock(connection_);
    if (OSStatus status = taps_.remove(tap); status != noErr) return status;
    reconcile();
    return noErr;
}

std::optional<AudioStreamBasicDescription> TapEngine::tapFormat(AudioObjectID tap) {
    Connection::Lock lock(connection_);
    if (!taps_.find(tap)) return std::nullopt;
    // The rate its aggregate device delivers at, once it has one.
    uint32_t rate = clockRate();
    for (const auto& [id, aggregate] : aggregates_)
        if (aggregate.tap == tap) rate = aggregate.rate;
    return audio_model::tapFormat(rate);
}

OSStatus TapEngine::createAggregate(AudioObjectID device, const AggregateDeviceDescription& description) {
    auto request = audio_model::readAggregateRequest(description);
    if (!request) return kTapBadDescription;
    const std::string* uid = &request->uid;
    const std::string* main = &request->mainUID;
    const std::string* tapUID = &request->tapUUID;

    Connection::Lock lock(connection_);
    if (!available()) return kTapNoAudioServer;
    catchUp();
    // The named sink must be there now, whether the tap stays on it or follows the default from it.
    if (!mainOutput(viewOf(*graph_, StreamOwners::skip), MainOutputRule{*main, false})) return kTapMainDeviceNoSink;
    AudioObjectID tap = taps_.withUUID(*tapUID);
    if (!tap) return kTapBadDescription;
    for (const auto& [id, other] : aggregates_)
        if (other.uid == *uid) return kTapBadDescription;

    Aggregate aggregate;
    aggregate.uid = *uid;
    aggregate.tap = tap;
    aggregate.main = MainOutputRule{*main, request->followsDefault};
    aggregate.rate = clockRate();
    aggregate.ring = std::make_shared<audio_model::CycleRing>(kRingBytes, audio_model::deliveryWakeBytes(aggregate.rate, 2 * sizeof(float)));
    aggregate.nodeName = startsWith(*uid, "quorvel-") ? *uid : "quorvel-" + *uid;
    if (!makeNode(aggregate)) return kTapRefusedByServer;
    // Wait until the node and its ports are registered, so links follow at once.
    connection_.roundTrip(kRoundTrip);
    connection_.roundTrip(kRoundTrip);
    if (!aggregate.node || aggregate.node->nodeId() == SPA_ID_INVALID) return kTapRefusedByServer;
    aggregates_[device] = std::move(aggregate);
    reconcile();
    return noErr;
}

OSStatus TapEngine::destroyAggregate(AudioObjectID device) {
    Connection::Lock lock(connection_);
    auto found = aggregates_.find(device);
    if (found == aggregates_.end()) return kTapUnknownObject;
    procs_.removeDevice(device);
    destroyLinks(found->second);
    found->second.node.reset();
    aggregates_.erase(found);
    // Gone from the daemon before we return: the process may end right after.
    if (available()) connection_.roundTrip(kRoundTrip);
    return noErr;
}

OSStatus TapEngine::createIOProc(AudioObjectID device, AudioDeviceIOProcID proc, SerialQueue& queue,
                                 AudioDeviceIOBlock block) {
    Connection::Lock lock(connection_);
    auto found = aggregates_.find(device);
    if (found == aggregates_.end()) return kTapUnknownObject;
    procs_.add(proc, device,
               std::make_shared<audio_model::CycleDelivery>(found->second.ring, 2, queue, std::move(block),
                                                            found->second.rate));
    return noErr;
}

OSStatus TapEngine::start(AudioObjectID device, AudioDeviceIOProcID proc) {
    Connection::Lock lock(connection_);
    auto aggregate = aggregates_.find(device);
    if (aggregate == aggregates_.end()) return kTapUnknownObject;
    if (OSStatus status = procs_.start(device, proc); status != noErr) return status;
    // Without a node (the connection is being made again), the next one delivers.
    if (aggregate->second.node) aggregate->second.node->setDelivering(true);
    return noErr;
}

OSStatus TapEngine::stop(AudioObjectID device, AudioDeviceIOProcID proc) {
    Connection::Lock lock(connection_);
    if (OSStatus status = procs_.stop(device, proc); status != noErr) return status;
    if (auto aggregate = aggregates_.find(device); aggregate != aggregates_.end() && aggregate->second.node)
        aggregate->second.node->setDelivering(false);
    return noErr;
}

OSStatus TapEngine::destroyIOProc(AudioObjectID device, AudioDeviceIOProcID proc) {
    Connection::Lock lock(connection_);
    return procs_.remove(device, proc);
}

std::set<std::pair<uint32_t, uint32_t>> TapEngine::linksOf(AudioObjectID device) {
    Connection::Lock lock(connection_);
    std::set<std::pair<uint32_t, uint32_t>> links;
    if (auto found = aggregates_.find(device); found != aggregates_.end())
        for (const auto& [ports, link] : found->second.links) links.insert(ports);
    return links;
}

void TapEngine::reconcile() {
    if (!available() || aggregates_.empty()) return;
    const GraphView view = viewOf(*graph_, StreamOwners::playbacks);
    for (auto& [id, aggregate] : aggregates_) reconcile(aggregate, view);
}

void TapEngine::reconcile(Aggregate& aggregate, const GraphView& view) {
    std::set<PortPair> wanted;
    const audio_model::TapEntry* tap = taps_.find(aggregate.tap);
    // Until its node is made again on a new connection, an aggregate device wants nothing.
    const uint32_t self = aggregate.node ? aggregate.node->nodeId() : SPA_ID_INVALID;
    if (tap && self != SPA_ID_INVALID) {
        TapSelection selection{tap->kind == CATapDescription::Kind::stereoMixdownOfProcesses, tap->pids};
        wanted = wantedTapLinks(view, selection, self, aggregate.main);
    }
    const bool silenced = !tapHears(view, aggregate.main);
    if (silenced != aggregate.silenced && debugging())
        std::fprintf(stderr, silenced ? "tap output %s is gone: silent until it returns\n" : "tap output %s is back\n",
                     aggregate.main.uid.c_str());
    aggregate.silenced = silenced;

    const std::set<uint32_t> failed = failedLinks(view);
    std::map<PortPair, HeldLink> held;
    for (const auto& [ports, link] : aggregate.links) {
        const bool broken = link->proxy && failed.count(pw_proxy_get_bound_id(link->proxy)) > 0;
        if (broken && !link->reported && debugging()) std::fprintf(stderr, "tap link failed, trying again\n");
        link->reported = broken;
        held[ports] = HeldLink{link->proxy != nullptr && !broken, link->made};
    }
    LinkPlan plan = planLinks(wanted, held, std::chrono::steady_clock::now(), kRelinkInterval);
    if (plan.retryIn) scheduleRetry(*plan.retryIn);
    for (const auto& ports : plan.drop) {
        auto link = aggregate.links.find(ports);
        if (link == aggregate.links.end()) continue;
        if (link->second->proxy) pw_proxy_destroy(link->second->proxy);
        aggregate.links.erase(link);
    }
    for (const auto& ports : plan.make) createLink(aggregate, ports.first, ports.second);
}

void TapEngine::createLink(Aggregate& aggregate, uint32_t outputPort, uint32_t inputPort) {
    static const pw_proxy_events events = [] {
        pw_proxy_events e{};
        e.version = PW_VERSION_PROXY_EVENTS;
        e.removed = [](void* data) {
            auto* link = static_cast<Link*>(data);
            if (link->proxy) pw_proxy_destroy(link->proxy);
        };
        e.destroy = [](void* data) {
            auto* link = static_cast<Link*>(data);
            spa_hook_remove(&link->listener);
            link->proxy = nullptr;
            // Removed by someone else, or refused: the next reconcile makes it again.
            link->engine->scheduleRetry(std::chrono::milliseconds(1));
        };
        e.error = [](void* data, int, int res, const char* message) {
            auto* link = static_cast<Link*>(data);
            // EEXIST: these two ports are linked already, which is all we want.
            if (res == -EEXIST || !link->proxy) return;
            if (debugging())
                std::fprintf(stderr, "tap link refused (%s), trying again\n", message ? message : "no reason given");
            pw_proxy_destroy(link->proxy);
        };
        return e;
    }();
    const auto& ports = graph_->ports();
    auto output = ports.find(outputPort);
    auto input = ports.find(inputPort);
    if (output == ports.end() || input == ports.end()) return;
    pw_properties* props = pw_properties_new(PW_KEY_OBJECT_LINGER, "false", nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", output->second->node);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", outputPort);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", input->second->node);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", inputPort);
    auto link = std::make_unique<Link>();
    link->engine = this;
    link->made = std::chrono::steady_clock::now();
    link->proxy = static_cast<pw_proxy*>(pw_core_create_object(connection_.core(), "link-factory",
                                                               PW_TYPE_INTERFACE_Link, PW_VERSION_LINK,
                                                               &props->dict, 0));
    pw_properties_free(props);
    if (link->proxy) pw_proxy_add_listener(link->proxy, &link->listener, &events, link.get());
    aggregate.links[{outputPort, inputPort}] = std::move(link);
}

void TapEngine::destroyLinks(Aggregate& aggregate) {
    for (auto& [ports, link] : aggregate.links)
        if (link->proxy) pw_proxy_destroy(link->proxy);
    aggregate.links.clear();
}

}  // namespace quorvel::platform::pipewire
