#include "platform/pulse/pulse_taps.h"

#include <limits>

#include "platform/audio_statuses.h"

namespace quorvel::platform::pulse {
namespace {

// 6 s of float stereo at 96 kHz: more than the 5 s the ring must hold at any usual rate.
constexpr size_t kRingBytes = size_t(96000) * 2 * sizeof(float) * 6;
// The key of the one recording of a whole sink's monitor.
constexpr uint64_t kWholeSink = std::numeric_limits<uint64_t>::max();
// The mix goes out in 20 ms blocks.
constexpr uint32_t kBlocksPerSecond = 50;

struct Wanted {
    std::string source;
    uint32_t sinkInput = PA_INVALID_INDEX;
    pa_channel_map map{};
};

}  // namespace

void PulseTaps::attach(ServerCache* cache) {
    cache_ = cache;
    // Streams of a connection that is gone are gone with it.
    for (auto& [id, aggregate] : aggregates_) aggregate.recordings.clear();
    reconcile();
}

const DeviceEntry* PulseTaps::mainSink(const Aggregate& aggregate) const {
    if (!cache_) return nullptr;
    if (aggregate.request.followsDefault)
        if (const DeviceEntry* sink = cache_->sinkNamed(cache_->defaultSink())) return sink;
    // A fixed output device is never replaced by another.
    return cache_->sinkNamed(aggregate.request.mainUID);
}

void PulseTaps::reconcile() {
    for (auto& [id, aggregate] : aggregates_) reconcile(id, aggregate);
}

void PulseTaps::reconcile(AudioObjectID, Aggregate& aggregate) {
    std::map<uint64_t, Wanted> wanted;
    const audio_model::TapEntry* tap = taps_.find(aggregate.tap);
    const DeviceEntry* sink = mainSink(aggregate);
    if (cache_ && context_.connected() && tap && sink) {
        const bool mixdown = tap->kind == CATapDescription::Kind::stereoMixdownOfProcesses;
        if (!mixdown && tap->pids.empty()) {
            wanted[kWholeSink] = Wanted{sink->monitorSource, PA_INVALID_INDEX, sink->map};
        } else {
            for (const auto& [index, input] : cache_->sinkInputs()) {
                if (input.client == cache_->ownClient()) continue;
                const bool listed = tap->pids.count(cache_->ownerOf(input)) > 0;
                if (mixdown != listed) continue;
                auto on = cache_->sinks().find(input.device);
                if (on == cache_->sinks().end()) continue;
                // Everything but the listed processes: only what plays on the tap's output device.
                if (!mixdown && on->second.index != sink->index) continue;
                wanted[index] = Wanted{on->second.monitorSource, index, on->second.map};
            }
        }
    }
    for (auto where = aggregate.recordings.begin(); where != aggregate.recordings.end();) {
        if (wanted.count(where->first) && where->second.stream->alive()) {
            ++where;
            continue;
        }
        aggregate.mix->forget(where->first);
        where = aggregate.recordings.erase(where);
    }
    for (auto& [key, want] : wanted) {
        if (aggregate.recordings.count(key)) continue;
        Recording recording;
        recording.routes = stereoRoutes(want.map);
        StereoMix* mix = aggregate.mix.get();
        auto routes = recording.routes;
        recording.stream = std::make_unique<RecordStream>(
            context_, want.source, aggregate.rate, want.map, want.sinkInput,
            [mix, input = key, routes](const float* samples, size_t frames) { mix->add(input, routes, samples, frames); });
        // Refused at once (the sink input went meanwhile): the next change looks again.
        if (recording.stream->alive()) aggregate.recordings.emplace(key, std::move(recording));
    }
}

OSStatus PulseTaps::createTap(AudioObjectID tap, const CATapDescription& description, const std::set<int32_t>& pids) {
    if (!cache_ || !context_.connected()) return kTapNoAudioServer;
    taps_.add(tap, description, pids);
    reconcile();
    return noErr;
}

OSStatus PulseTaps::setTapProcesses(AudioObjectID tap, const std::set<int32_t>& pids) {
    if (OSStatus status = taps_.setProcesses(tap, pids); status != noErr) return status;
    reconcile();
    return noErr;
}

OSStatus PulseTaps::destroyTap(AudioObjectID tap) {
    if (OSStatus status = taps_.remove(tap); status != noErr) return status;
    reconcile();
    return noErr;
}

std::optional<AudioStreamBasicDescription> PulseTaps::tapFormat(AudioObjectID tap) const {
    if (!taps_.find(tap)) return std::nullopt;
    uint32_t rate = 48000;
    if (cache_)
        if (const DeviceEntry* sink = cache_->sinkNamed(cache_->defaultSink())) rate = sink->sampleFormat.rate;
    for (const auto& [id, aggregate] : aggregates_)
        if (aggregate.tap == tap) rate = aggregate.rate;
    return audio_model::tapFormat(rate);
}

OSStatus PulseTaps::createAggregate(AudioObjectID device, const AggregateDeviceDescription& description) {
    auto request = audio_model::readAggregateRequest(description);
    if (!request) return kTapBadDescription;
    if (!cache_ || !context_.connected()) return kTapNoAudioServer;
    // The named sink must be there now, whether the tap stays on it or follows the default from it.
    const DeviceEntry* sink = cache_->sinkNamed(request->mainUID);
    if (!sink) return kTapMainDeviceNoSink;
    AudioObjectID tap = taps_.withUUID(request->tapUUID);
    if (!tap) return kTapBadDescription;
    for (const auto& [id, other] : aggregates_)
        if (other.uid == request->uid) return kTapBadDescription;

    Aggregate& aggregate = aggregates_[device];
    aggregate.uid = request->uid;
    aggregate.tap = tap;
    aggregate.request = *request;
    aggregate.rate = sink->sampleFormat.rate ? sink->sampleFormat.rate : 48000;
    aggregate.ring = std::make_shared<audio_model::CycleRing>(
        kRingBytes, audio_model::deliveryWakeBytes(aggregate.rate, 2 * sizeof(float)));
    auto ring = aggregate.ring;
    const uint32_t rate = aggregate.rate;
    aggregate.mix = std::make_unique<StereoMix>(rate / kBlocksPerSecond, [ring, rate](const float* stereo, size_t frames) {
        ring->push(stereo, uint32_t(frames * 2 * sizeof(float)), rate);
    });
    reconcile(device, aggregate);
    return noErr;
}

OSStatus PulseTaps::destroyAggregate(AudioObjectID device) {
    auto found = aggregates_.find(device);
    if (found == aggregates_.end()) return kTapUnknownObject;
    procs_.removeDevice(device);
    aggregates_.erase(found);
    return noErr;
}

OSStatus PulseTaps::createIOProc(AudioObjectID device, AudioDeviceIOProcID proc, SerialQueue& queue,
                                 AudioDeviceIOBlock block) {
    auto found = aggregates_.find(device);
    if (found == aggregates_.end()) return kTapUnknownObject;
    procs_.add(proc, device,
               std::make_shared<audio_model::CycleDelivery>(found->second.ring, 2, queue, std::move(block),
                                                            found->second.rate));
    return noErr;
}

OSStatus PulseTaps::start(AudioObjectID device, AudioDeviceIOProcID proc) { return procs_.start(device, proc); }

OSStatus PulseTaps::stop(AudioObjectID device, AudioDeviceIOProcID proc) { return procs_.stop(device, proc); }

OSStatus PulseTaps::destroyIOProc(AudioObjectID device, AudioDeviceIOProcID proc) {
    return procs_.remove(device, proc);
}

}  // namespace quorvel::platform::pulse
