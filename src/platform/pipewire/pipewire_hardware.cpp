#include "platform/pipewire/pipewire_hardware.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "platform/pipewire/process_objects.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::pipewire {
namespace {

// A daemon that stops answering costs a read at most this long.
constexpr auto kCatchUpBudget = std::chrono::milliseconds(3000);
// Each round trip lets the proxies bound in the one before report their info.
constexpr int kMaxRoundTrips = 6;

}  // namespace

PipeWireHardware::PipeWireHardware() {
    engine_ = std::make_unique<TapEngine>(connection_);
    Connection::Lock lock(connection_);
    connection_.setHandlers([this] { connectionLost(); }, [this] { connectionMade(); });
    if (connection_.connected()) connectionMade();
}

PipeWireHardware::~PipeWireHardware() {
    {
        Connection::Lock lock(connection_);
        connection_.setHandlers(nullptr, nullptr);
    }
    // Takes the lock itself, and waits on the daemon.
    engine_.reset();
    Connection::Lock lock(connection_);
    registrations_.clear();
    graph_.reset();
}

void PipeWireHardware::connectionLost() {
    engine_->detach();
    for (auto& [proc, registration] : registrations_) registration.stream.reset();
    graph_.reset();
    caughtUp_ = false;
    // A new daemon numbers its nodes afresh: an old serial may name another node there.
    for (auto kind : {audio_model::ObjectIds::Kind::node, audio_model::ObjectIds::Kind::inputStream, audio_model::ObjectIds::Kind::outputStream})
        ids_.keepOnly(kind, {});
}

void PipeWireHardware::connectionMade() {
    graph_ = std::make_unique<Graph>(connection_);
    engine_->attach(graph_.get());
}

AudioObjectID PipeWireHardware::processObjectOf(int32_t pid) {
    Connection::Lock lock(connection_);
    return ids_.idFor(audio_model::ObjectIds::Kind::process, uint64_t(pid));
}

OSStatus PipeWireHardware::catchUp() {
    if (!graph_ || !connection_.connected()) return kStatusNoAudioServer;
    auto deadline = std::chrono::steady_clock::now() + kCatchUpBudget;
    for (int round = 0; round < kMaxRoundTrips; ++round) {
        uint64_t bound = graph_->bindCount();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !connection_.roundTrip(left))
            return connection_.connected() ? kStatusTimedOut : kStatusNoAudioServer;
        if (graph_->bindCount() == bound) break;
    }
    forgetGone();
    return noErr;
}

void PipeWireHardware::forgetGone() {
    std::set<uint64_t> serials, pids;
    for (const auto& [id, node] : graph_->nodes()) serials.insert(node->serial);
    // The graph is as the daemon has it now: what was worked out before is not.
    activity_.reset();
    for (const auto& [pid, processActivity] : activity()) pids.insert(uint64_t(pid));
    for (auto kind : {audio_model::ObjectIds::Kind::node, audio_model::ObjectIds::Kind::inputStream, audio_model::ObjectIds::Kind::outputStream})
        ids_.keepOnly(kind, serials);
    ids_.keepOnly(audio_model::ObjectIds::Kind::process, pids);
}

OSStatus PipeWireHardware::awaitServer(std::chrono::milliseconds timeout) {
    Connection::Lock lock(connection_);
    if (!graph_ || !connection_.connected()) return kStatusNoAudioServer;
    if (connection_.roundTrip(timeout)) return noErr;
    return connection_.connected() ? kStatusTimedOut : kStatusNoAudioServer;
}

OSStatus PipeWireHardware::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                               uint32_t& size) {
    return audio_model::readPropertySize<Connection::Lock>(
        connection_, [&](Value& value) { return answer(object, address, value); }, size);
}

OSStatus PipeWireHardware::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           uint32_t& size, void* data) {
    return audio_model::readProperty<Connection::Lock>(
        connection_, [&](Value& value) { return answer(object, address, value); }, size, data);
}

}  // namespace quorvel::platform::pipewire
