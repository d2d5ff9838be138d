// The audio-hardware seam on PipeWire (libpipewire-0.3): one owner of all
// PipeWire state, and the one AudioHardware the agent installs.
//
// Structure, for whoever extends it:
// - Connection (connection.h): the daemon connection on its own
//   pw_thread_loop. Every PipeWire call outside loop events runs under
//   Connection::Lock; roundTrip() is a core sync. A broken connection is
//   made again; this owner then drops everything made on the old one
//   (connectionLost) and rebuilds on the new one (connectionMade).
// - Graph (graph.h): the registry cache of the current connection. Every
//   node, client, port and link, and the "default" and "settings" metadata,
//   bound so their info events keep full properties current.
// - ObjectIds (object_ids.h): the one id allocator. Devices and streams are
//   keyed by node object.serial, process objects by pid, taps and aggregate
//   devices by their own allocated id; every call is routed by the kind of
//   the id it names. Node ids are forgotten when the connection is lost (a
//   new daemon numbers its serials afresh); tap and aggregate ids last
//   until destroyed, across reconnects.
// - property_answers.cpp: the property table; device_model.h: which nodes
//   are devices, their names, defaults and input format; process_objects.h:
//   process objects and their running flags.
// - io_procedures.cpp: IO procedures, one id counter for both kinds: on a
//   device, a CaptureStream (capture_stream.h) whose RT callback only fills
//   a CycleRing, a drain task on the caller's SerialQueue delivers; on an
//   aggregate device, the TapEngine's capture node.
// - TapEngine (tap_engine.h): process taps and aggregate devices;
//   tap_operations.cpp hands it the calls with resolved pids.
// - platform/audio_statuses.h: the negative statuses this backend answers.
// Nodes we create are named "quorvel-..." (kOwnNodePrefix): never devices.
// Process objects leave out only this process's own streams.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/audio_hardware.h"
#include "platform/linux/audio_model/property_table.h"
#include "platform/pipewire/capture_stream.h"
#include "platform/pipewire/connection.h"
#include "platform/pipewire/graph.h"
#include "platform/linux/audio_model/object_ids.h"
#include "platform/pipewire/tap_engine.h"
#include "platform/pipewire/process_objects.h"

namespace quorvel::platform::pipewire {

class PipeWireHardware : public AudioHardware {
public:
    PipeWireHardware();
    ~PipeWireHardware() override;

    // For tests: the connection, the registry cache of the moment (under
    // the lock) and the taps.
    Connection& connection() { return connection_; }
    Graph* graph() { return graph_.get(); }
    TapEngine& engine() { return *engine_; }
    // For tests: the process object of a pid, as 'prs#' lists it once the
    // process has a stream.
    AudioObjectID processObjectOf(int32_t pid);

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 uint32_t& size) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& size,
                             void* data) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t size,
                             const void* data) override;

    OSStatus createProcessTap(const CATapDescription& description, AudioObjectID& tap) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    OSStatus createAggregateDevice(const AggregateDeviceDescription& description, AudioObjectID& device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;

    OSStatus createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                            AudioDeviceIOProcID& proc) override;
    OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) override;
    OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) override;
    // One round trip to the daemon, bounded by `timeout`.
    OSStatus awaitServer(std::chrono::milliseconds timeout) override;

private:
    // On the loop thread, around a reconnect (see connection.h).
    void connectionLost();
    void connectionMade();
    // The pids of the process objects a tap description lists.
    std::set<int32_t> pidsOf(const std::vector<AudioObjectID>& processes) const;
    bool isAggregate(AudioObjectID device);

    using Value = audio_model::PropertyValue;

    // Under the lock: brings the cache up to date with the daemon.
    OSStatus catchUp();
    // Under the lock: releases the ids of nodes and processes that are gone.
    void forgetGone();
    // Under the lock: the value of a property, or a status.
    OSStatus answer(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus systemProperty(const AudioObjectPropertyAddress& address, Value& value);
    OSStatus deviceProperty(const NodeEntry& node, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus processProperty(int32_t pid, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus tapProperty(AudioObjectID tap, const AudioObjectPropertyAddress& address, Value& value);
    // Under the lock: every process's activity as of the last catch-up (or
    // a moment ago): a reader asks each process object three or four
    // properties right after the list, and working it out reads /proc.
    const std::map<int32_t, ProcessActivity>& activity();
    const NodeEntry* deviceNode(AudioObjectID object);
    AudioObjectID idOf(const NodeEntry& node) { return ids_.idFor(audio_model::ObjectIds::Kind::node, node.serial); }

    // An IO procedure on a device; its stream is gone once the connection
    // it ran on is lost (the id stays until destroyed).
    struct Registration {
        AudioObjectID device;
        std::unique_ptr<CaptureStream> stream;
    };

    // Declared first, destroyed last: everything below lives on it.
    Connection connection_;
    std::unique_ptr<Graph> graph_;
    audio_model::ObjectIds ids_;
    bool caughtUp_ = false;
    std::optional<std::map<int32_t, ProcessActivity>> activity_;
    std::chrono::steady_clock::time_point activityAt_{};
    std::map<AudioDeviceIOProcID, Registration> registrations_;
    AudioDeviceIOProcID nextProc_ = 1;
    std::unique_ptr<TapEngine> engine_;
};

}  // namespace quorvel::platform::pipewire
