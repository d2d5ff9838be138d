#include "platform/real_services.h"

#include <cstdlib>

namespace quorvel::platform {

void prepareEnvironment() {
    // pw_stream reads these: a stream of ours must never follow them.
    unsetenv("PIPEWIRE_NODE");
    unsetenv("PIPEWIRE_AUTOCONNECT");
}

Services realServices() {
    Services services;
    return services;
}

ResponsibleFunction responsibleResolver() { return nullptr; }

}  // namespace quorvel::platform
