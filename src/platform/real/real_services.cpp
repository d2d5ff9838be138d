#include "platform/real_services.h"

#include <cstdlib>
#include <memory>

#include "platform/secret/libsecret_store.h"

namespace quorvel::platform {

void prepareEnvironment() {
    // pw_stream reads these: a stream of ours must never follow them.
    unsetenv("PIPEWIRE_NODE");
    unsetenv("PIPEWIRE_AUTOCONNECT");
}

Services realServices() {
    Services services;
    services.secrets = std::make_shared<LibsecretStore>();
    return services;
}

ResponsibleFunction responsibleResolver() { return nullptr; }

}  // namespace quorvel::platform
