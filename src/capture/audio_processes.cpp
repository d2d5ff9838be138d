#include "capture/audio_processes.h"

#include <algorithm>

#include "activity/identity.h"
#include "audio/properties.h"
#include "base/globals.h"

namespace quorvel {
namespace {

// A running flag counts only when it reads exactly 1.
bool runningFlag(AudioObjectID object, FourCharCode selector) {
    return scalar<uint32_t>(object, selector, 0).value_or(0) == 1;
}

std::vector<std::string> inputStreamNames(AudioObjectID object) {
    std::vector<std::string> names;
    auto text = string(object, kAudioProcessPropertyInputStreamNames);
    if (!text) return names;
    for (size_t start = 0; start <= text->size();) {
        size_t end = std::min(text->find('\0', start), text->size());
        if (end > start) names.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace

std::vector<AudioProcess> audioProcesses() {
    std::vector<AudioProcess> processes;
    for (AudioObjectID object :
         list(system, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal)) {
        auto pid = scalar<int32_t>(object, kAudioProcessPropertyPID, 0);
        if (!pid || *pid <= 0) continue;
        AudioProcess process{object, *pid, runningFlag(object, kAudioProcessPropertyIsRunningInput),
                             runningFlag(object, kAudioProcessPropertyIsRunningOutput), {}};
        if (process.input) process.inputNames = inputStreamNames(object);
        processes.push_back(std::move(process));
    }
    return processes;
}

std::vector<AudioObjectID> objects(int32_t pid) {
    std::vector<AudioObjectID> selected;
    for (const AudioProcess& process : audioProcesses()) {
        if (process.pid == pid || appRoot(process.pid) == pid) selected.push_back(process.object);
    }
    std::sort(selected.begin(), selected.end());
    return selected;
}

}  // namespace quorvel
