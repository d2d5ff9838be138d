// The process taps a backend was asked for. A tap is a description kept on
// our side; each backend turns it into its server's links or streams when
// an aggregate device records from it.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/audio_hardware.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::audio_model {

struct TapEntry {
    CATapDescription::Kind kind;
    std::string uuid;
    std::set<int32_t> pids;
};

class TapRegistry {
public:
    void add(AudioObjectID tap, const CATapDescription& description, std::set<int32_t> pids) {
        taps_[tap] = TapEntry{description.kind, description.UUID, std::move(pids)};
    }
    OSStatus setProcesses(AudioObjectID tap, std::set<int32_t> pids) {
        auto found = taps_.find(tap);
        if (found == taps_.end()) return kTapUnknownObject;
        found->second.pids = std::move(pids);
        return noErr;
    }
    OSStatus remove(AudioObjectID tap) { return taps_.erase(tap) ? noErr : kTapUnknownObject; }
    const TapEntry* find(AudioObjectID tap) const {
        auto found = taps_.find(tap);
        return found == taps_.end() ? nullptr : &found->second;
    }
    // The tap an aggregate device's description names by its UUID (the
    // newest, should two share one); 0 when none.
    AudioObjectID withUUID(const std::string& uuid) const {
        AudioObjectID found = 0;
        for (const auto& [id, tap] : taps_)
            if (tap.uuid == uuid) found = id;
        return found;
    }

private:
    std::map<AudioObjectID, TapEntry> taps_;
};

}  // namespace quorvel::platform::audio_model
