// The audio-hardware seam on PipeWire (libpipewire-0.3).
//
// Structure, for whoever extends it:
// - Connection (connection.h): the daemon connection on its own
//   pw_thread_loop. Every PipeWire call outside loop events runs under
//   Connection::Lock; roundTrip() is a core sync.
// - Graph (graph.h): the registry cache. Every node, client, port and link,
//   and the "default" and "settings" metadata, bound so their info events
//   keep full properties current. Ports carry their node, direction and
//   audio.channel; links their output/input node and port: enough to link a
//   stream's ports to a capture node of ours.
// - ObjectIds (object_ids.h): the ids we hand out, keyed by node
//   object.serial or pid, and allocate() for objects with no such key
//   (taps, aggregate devices). Never 0 or 1, never reused; the ids of
//   nodes and processes that are gone are released on every catch-up.
// - device_model.h: which nodes are devices, their names, defaults and the
//   input format; process_objects.h: process objects and their running flags.
// - CaptureStream (capture_stream.h): one IO procedure; the RT callback only
//   fills a CycleRing, a drain task on the caller's SerialQueue delivers.
// - statuses.h: the negative statuses this backend answers.
// Nodes we create are named "quorvel-..." (kOwnNodePrefix): never devices.
// Process objects leave out only this process's own streams. Taps and aggregate devices live in TapEngine
// (tap_engine.h), on this connection and registry cache; TapAudioHardware
// (tap_audio_hardware.h) puts them in front of this store, whose own tap
// operations answer kStatusUnsupported.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio_hardware.h"
#include "platform/pipewire/capture_stream.h"
#include "platform/pipewire/connection.h"
#include "platform/pipewire/graph.h"
#include "platform/pipewire/object_ids.h"
#include "platform/pipewire/process_objects.h"

namespace quorvel::platform::pipewire {

class PipeWireHardware : public AudioHardware {
public:
    PipeWireHardware();
    ~PipeWireHardware() override;

    // The connection and registry cache, shared with the process taps.
    Connection& connection() { return connection_; }
    Graph* graph() { return graph_.get(); }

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

private:
    // A property value: fixed bytes, or a text handed out as a TextRef.
    struct Value {
        std::vector<uint8_t> bytes;
        std::optional<std::string> text;
        uint32_t size() const { return text ? uint32_t(sizeof(TextRef)) : uint32_t(bytes.size()); }
    };

    // Under the lock: brings the cache up to date with the daemon.
    OSStatus catchUp();
    // Under the lock: releases the ids of nodes and processes that are gone.
    void forgetGone();
    // Under the lock: the value of a property, or a status.
    OSStatus answer(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus systemProperty(const AudioObjectPropertyAddress& address, Value& value);
    OSStatus deviceProperty(const NodeEntry& node, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus processProperty(int32_t pid, const AudioObjectPropertyAddress& address, Value& value);
    // Under the lock: every process's activity as of the last catch-up (or
    // a moment ago): a reader asks each process object three or four
    // properties right after the list, and working it out reads /proc.
    const std::map<int32_t, ProcessActivity>& activity();
    const NodeEntry* deviceNode(AudioObjectID object);
    AudioObjectID idOf(const NodeEntry& node) { return ids_.idFor(ObjectIds::Kind::node, node.serial); }

    struct Registration {
        AudioObjectID device;
        std::unique_ptr<CaptureStream> stream;
    };

    Connection connection_;
    std::unique_ptr<Graph> graph_;
    ObjectIds ids_;
    bool caughtUp_ = false;
    std::optional<std::map<int32_t, ProcessActivity>> activity_;
    std::chrono::steady_clock::time_point activityAt_{};
    std::map<AudioDeviceIOProcID, Registration> registrations_;
    AudioDeviceIOProcID nextProc_ = 1;
};

}  // namespace quorvel::platform::pipewire
