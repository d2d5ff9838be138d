// The one allocator of the object ids an audio backend hands out. Servers
// recycle their own ids (PipeWire globals, PulseAudio indexes), so objects are keyed by something that
// lasts (a node's object.serial, a process id); taps and aggregate devices,
// which have no such key, are keyed by their own id. Ids are unique across
// every kind of object, never 0 (unknown) or 1 (the system object), and
// never handed out twice.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/audio_hardware.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::audio_model {

class ObjectIds {
public:
    enum class Kind { node, inputStream, outputStream, process, tap, aggregate };

    AudioObjectID idFor(Kind kind, uint64_t key) {
        auto [where, added] = ids_.try_emplace({kind, key}, next_);
        if (added) keys_.emplace(next_++, std::pair{kind, key});
        return where->second;
    }
    // What an id stands for, when we handed it out for a keyed object.
    std::optional<std::pair<Kind, uint64_t>> keyOf(AudioObjectID id) const {
        auto where = keys_.find(id);
        if (where == keys_.end()) return std::nullopt;
        return where->second;
    }
    // A fresh id for an object of ours that has no lasting key of its own;
    // it stands until release().
    AudioObjectID allocate(Kind kind) {
        AudioObjectID id = next_++;
        ids_.emplace(std::pair{kind, uint64_t(id)}, id);
        keys_.emplace(id, std::pair{kind, uint64_t(id)});
        return id;
    }
    void release(AudioObjectID id) {
        auto where = keys_.find(id);
        if (where == keys_.end()) return;
        ids_.erase(where->second);
        keys_.erase(where);
    }
    // The kind of an id we handed out and still hold.
    std::optional<Kind> kindOf(AudioObjectID id) const {
        auto key = keyOf(id);
        return key ? std::optional<Kind>(key->first) : std::nullopt;
    }
    // Forgets the ids of `kind` whose key is not in `live`: objects come and
    // go for as long as the process runs. Their numbers are not handed out again.
    void keepOnly(Kind kind, const std::set<uint64_t>& live) {
        for (auto where = ids_.lower_bound({kind, 0}); where != ids_.end() && where->first.first == kind;) {
            if (live.count(where->first.second)) {
                ++where;
                continue;
            }
            keys_.erase(where->second);
            where = ids_.erase(where);
        }
    }
    size_t size() const { return ids_.size(); }

private:
    std::map<std::pair<Kind, uint64_t>, AudioObjectID> ids_;
    std::map<AudioObjectID, std::pair<Kind, uint64_t>> keys_;
    AudioObjectID next_ = 2;
};

// A tap or aggregate device of ours: its id stands once `make(id)` made the
// object, and goes with it. Only the ids are touched under the backend's
// `Lock` on `guarded`: `make` and `unmake` take what locks they need (one
// that waits on the server must not be called with the lock held).
template <class Lock, class Guarded, class Make>
OSStatus makeObject(Guarded& guarded, ObjectIds& ids, ObjectIds::Kind kind, Make&& make, AudioObjectID& made) {
    AudioObjectID id = 0;
    {
        Lock lock(guarded);
        id = ids.allocate(kind);
    }
    OSStatus status = make(id);
    if (status == noErr) {
        made = id;
        return noErr;
    }
    Lock lock(guarded);
    ids.release(id);
    return status;
}

// kTapUnknownObject when `object` is no `kind` of ours.
template <class Lock, class Guarded, class Unmake>
OSStatus dropObject(Guarded& guarded, ObjectIds& ids, ObjectIds::Kind kind, AudioObjectID object, Unmake&& unmake) {
    {
        Lock lock(guarded);
        if (ids.kindOf(object) != kind) return kTapUnknownObject;
    }
    OSStatus status = unmake(object);
    Lock lock(guarded);
    ids.release(object);
    return status;
}

}  // namespace quorvel::platform::audio_model
