// The device inventory and the device list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/properties.h"

namespace quorvel {

struct Device {
    AudioObjectID id;
    std::string uid;
    std::string name;
    bool input;
    bool output;
};

std::vector<Device> devices();
AudioObjectID defaultDevice(bool input);
std::optional<AudioObjectID> deviceByUID(const std::string& uid);
std::optional<AudioStreamBasicDescription> streamFormat(AudioObjectID device);
void listDevices();

}  // namespace quorvel
