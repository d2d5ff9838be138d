// The installed platform: main installs the real services once, before any
// other thread starts; tests install fakes.
#pragma once

#include <memory>

#include "platform/audio_hardware.h"
#include "platform/automation.h"
#include "platform/desktop.h"
#include "platform/process_table.h"
#include "platform/secret_store.h"

namespace quorvel::platform {

struct Services {
    std::shared_ptr<AudioHardware> audio = nullptr;
    std::shared_ptr<ProcessTable> processes = nullptr;
    std::shared_ptr<Desktop> desktop = nullptr;
    std::shared_ptr<Automation> automation = nullptr;
    std::shared_ptr<SecretStore> secrets = nullptr;
};

void install(Services services);
AudioHardware& audio();
ProcessTable& processes();
Desktop& desktop();
Automation& automation();
SecretStore& secrets();

}  // namespace quorvel::platform
