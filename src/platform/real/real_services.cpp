#include "platform/real_services.h"

#include <cstdlib>
#include <memory>

#include "platform/pipewire/pipewire_hardware.h"

namespace quorvel::platform {

void prepareEnvironment() {
    // pw_stream reads these: a stream of ours must never follow them.
    unsetenv("PIPEWIRE_NODE");
    unsetenv("PIPEWIRE_AUTOCONNECT");
}

Services realServices() {
    Services services;
    services.audio = std::make_shared<pipewire::PipeWireHardware>();
    return services;
}

ResponsibleFunction responsibleResolver() { return nullptr; }

}  // namespace quorvel::platform
