// Lists audio process objects in a FakeAudioHardware: 'prs#' on the system
// object and each object's 'ppid', 'piri' and 'piro', and 'pirn' (the
// microphone streams' names, NUL-separated) for objects that name streams.
#pragma once

#include <string>
#include <vector>

#include "fakes/fake_audio_hardware.h"

namespace quorvel::testing {

struct ProcessObject {
    AudioObjectID object;
    int32_t pid;
    bool input = false;
    bool output = false;
    std::vector<std::string> inputNames = {};
};

inline void setProcessObjects(FakeAudioHardware& hardware, const std::vector<ProcessObject>& objects) {
    std::vector<AudioObjectID> ids;
    for (const auto& entry : objects) {
        ids.push_back(entry.object);
        hardware.setScalar<int32_t>(entry.object, kAudioProcessPropertyPID, entry.pid);
        hardware.setScalar<uint32_t>(entry.object, kAudioProcessPropertyIsRunningInput, entry.input ? 1 : 0);
        hardware.setScalar<uint32_t>(entry.object, kAudioProcessPropertyIsRunningOutput, entry.output ? 1 : 0);
        if (entry.inputNames.empty()) continue;
        std::string names;
        for (const auto& name : entry.inputNames) names += (names.empty() ? "" : std::string(1, '\0')) + name;
        hardware.setText(entry.object, kAudioProcessPropertyInputStreamNames, names);
    }
    hardware.setList(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList,
                     kAudioObjectPropertyScopeGlobal, ids);
}

}  // namespace quorvel::testing
