// The agent's process entry: installs the real platform services, then hands
// over to the command front end.
#include "cli/entry.h"
#include "platform/real_services.h"

int main(int argc, char** argv) {
    quorvel::platform::prepareEnvironment();
    quorvel::platform::install(quorvel::platform::realServices());
    quorvel::startUp(argc, argv, quorvel::platform::responsibleResolver());
    quorvel::dispatch();
}
