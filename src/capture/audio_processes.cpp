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

std::vector<AudioProcess> audioProcesses() { return seenAudioProcesses().value_or(std::vector<AudioProcess>{}); }

std::optional<std::vector<AudioProcess>> seenAudioProcesses() {
    auto listed = seenList(system, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal);
    if (!listed) return std::nullopt;
    std::vector<AudioProcess> processes;
    for (AudioObjectID object : *listed) {
        int32_t value = 0;
        uint32_t pidSize = sizeof value;
        platform::OSStatus status =
            platform::audio().getPropertyData(object, address(kAudioProcessPropertyPID, kAudioObjectPropertyScopeGlobal),
                                              pidSize, &value);
        // The server went away during the look.
        if (serverUnseen(status)) return std::nullopt;
        auto pid = status == platform::noErr ? std::optional<int32_t>(value) : std::nullopt;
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
