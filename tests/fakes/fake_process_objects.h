// Lists audio process objects in a FakeAudioHardware: 'prs#' on the system
// object and each object's 'ppid', 'piri' and 'piro'.
#pragma once

#include <vector>

#include "fakes/fake_audio_hardware.h"

namespace quorvel::testing {

struct ProcessObject {
    AudioObjectID object;
    int32_t pid;
    bool input = false;
    bool output = false;
};

inline void setProcessObjects(FakeAudioHardware& hardware, const std::vector<ProcessObject>& objects) {
    std::vector<AudioObjectID> ids;
    for (const auto& entry : objects) {
        ids.push_back(entry.object);
        hardware.setScalar<int32_t>(entry.object, kAudioProcessPropertyPID, entry.pid);
        hardware.setScalar<uint32_t>(entry.object, kAudioProcessPropertyIsRunningInput, entry.input ? 1 : 0);
        hardware.setScalar<uint32_t>(entry.object, kAudioProcessPropertyIsRunningOutput, entry.output ? 1 : 0);
    }
    hardware.setList(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList,
                     kAudioObjectPropertyScopeGlobal, ids);
}

}  // namespace quorvel::testing
