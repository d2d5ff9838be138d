#include "audio/devices.h"

#include <cstdio>

#include "base/globals.h"
#include "base/clean.h"
#include "base/text.h"

namespace quorvel {

std::vector<Device> devices() {
    std::vector<Device> inventory;
    for (AudioObjectID id : list(system, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal)) {
        auto uid = string(id, kAudioDevicePropertyDeviceUID);
        if (!uid) continue;
        // Our own aggregate devices are never listed nor chosen.
        if (uid->starts_with("quorvel-")) continue;
        bool input = !list(id, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput).empty();
        bool output = !list(id, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput).empty();
        auto name = string(id, kAudioObjectPropertyName);
        inventory.push_back({id, *uid, name ? *name : *uid, input, output});
    }
    return inventory;
}

AudioObjectID defaultDevice(bool input) {
    auto selector = input ? kAudioHardwarePropertyDefaultInputDevice : kAudioHardwarePropertyDefaultOutputDevice;
    return scalar<AudioObjectID>(system, selector, 0).value_or(0);
}

std::optional<AudioObjectID> deviceByUID(const std::string& uid) {
    for (const auto& device : devices())
        if (device.uid == uid) return device.id;
    return std::nullopt;
}

std::optional<AudioStreamBasicDescription> streamFormat(AudioObjectID device) {
    return scalar(device, kAudioDevicePropertyStreamFormat, AudioStreamBasicDescription{},
                  kAudioObjectPropertyScopeInput);
}

void listDevices() {
    AudioObjectID defaultInput = defaultDevice(true);
    AudioObjectID defaultOutput = defaultDevice(false);
    for (const auto& device : devices()) {
        // Names are repaired as the activity snapshot repairs them; UIDs are
        // printed as they are, since -Capture must find them again.
        auto print = [&](const char* direction, AudioObjectID defaultId) {
            std::string line = std::string(direction) + "\t" + (device.id == defaultId ? "1" : "0") + "\t" +
                               device.uid + "\t" + clean(repairedUTF8(device.name)) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        };
        if (device.input) print("capture", defaultInput);
        if (device.output) print("render", defaultOutput);
    }
}

}  // namespace quorvel
