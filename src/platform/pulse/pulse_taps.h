// Process taps and aggregate devices on PulseAudio. A tap is a description
// kept on our side; an aggregate device around it records, at the rate of
// the output device it is bound to:
// - a mix-down of processes: one record stream per sink input of those
//   processes, each through pa_stream_set_monitor_stream on its sink's
//   monitor, mixed onto FL/FR (stereo_mix.h);
// - a global tap: the output device's monitor source.
// Both follow the cache's changes on the loop thread at once: sink inputs
// that come or go, a default output that changes (when the aggregate
// follows it), an output device that goes (a fixed one is never replaced:
// the tap hears nothing until a sink of that name is back). Cycles go into
// one ring per aggregate device, drained by the IO procedure's delivery.
// Ids come from the owner. Every method runs under the loop lock or on the
// loop thread; none waits on the server.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/audio_hardware.h"
#include "platform/linux/audio_model/aggregate_request.h"
#include "platform/linux/audio_model/cycle_delivery.h"
#include "platform/linux/audio_model/cycle_ring.h"
#include "platform/linux/audio_model/io_procedures.h"
#include "platform/linux/audio_model/tap_registry.h"
#include "platform/pulse/context.h"
#include "platform/pulse/record_stream.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/stereo_mix.h"

namespace quorvel::platform::pulse {

class PulseTaps {
public:
    explicit PulseTaps(Context& context) : context_(context) {}

    // The cache of a new connection (streams are made again on it), or none.
    void attach(ServerCache* cache);

    OSStatus createTap(AudioObjectID tap, const CATapDescription& description, const std::set<int32_t>& pids);
    OSStatus setTapProcesses(AudioObjectID tap, const std::set<int32_t>& pids);
    OSStatus destroyTap(AudioObjectID tap);
    std::optional<AudioStreamBasicDescription> tapFormat(AudioObjectID tap) const;

    OSStatus createAggregate(AudioObjectID device, const AggregateDeviceDescription& description);
    OSStatus destroyAggregate(AudioObjectID device);

    OSStatus createIOProc(AudioObjectID device, AudioDeviceIOProcID proc, SerialQueue& queue,
                          AudioDeviceIOBlock block);
    OSStatus start(AudioObjectID device, AudioDeviceIOProcID proc);
    OSStatus stop(AudioObjectID device, AudioDeviceIOProcID proc);
    OSStatus destroyIOProc(AudioObjectID device, AudioDeviceIOProcID proc);
    bool isAggregate(AudioObjectID device) const { return aggregates_.count(device) > 0; }

    // On the loop thread or under the lock: brings every aggregate's streams in line with the cache.
    void reconcile();

private:
    // What one record stream of an aggregate device records: a source
    // (a sink's monitor), or one sink input alone.
    struct Recording {
        std::unique_ptr<RecordStream> stream;
        std::vector<std::pair<bool, bool>> routes;
    };
    struct Aggregate {
        std::string uid;
        AudioObjectID tap = 0;
        audio_model::AggregateRequest request;
        uint32_t rate = 48000;
        std::shared_ptr<audio_model::CycleRing> ring;
        std::unique_ptr<StereoMix> mix;
        std::map<uint64_t, Recording> recordings;  // by sink input index, or kWholeSink
    };
    void reconcile(AudioObjectID id, Aggregate& aggregate);
    const DeviceEntry* mainSink(const Aggregate& aggregate) const;

    Context& context_;
    ServerCache* cache_ = nullptr;
    audio_model::TapRegistry taps_;
    std::map<AudioObjectID, Aggregate> aggregates_;
    audio_model::IOProcedures procs_;
};

}  // namespace quorvel::platform::pulse
