#include "platform/real_services.h"

#include <cstdlib>
#include <memory>

#include "platform/linux/proc_process_table.h"
#include "platform/linux/responsible_process.h"

namespace quorvel::platform {

void prepareEnvironment() {
    // pw_stream reads these: a stream of ours must never follow them.
    unsetenv("PIPEWIRE_NODE");
    unsetenv("PIPEWIRE_AUTOCONNECT");
}

Services realServices() {
    Services services;
    services.processes = std::make_shared<ProcProcessTable>();
    return services;
}

ResponsibleFunction responsibleResolver() { return &responsibleProcess; }

}  // namespace quorvel::platform
