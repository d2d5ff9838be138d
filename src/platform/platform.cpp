#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace quorvel::platform {
namespace {

Services installed;

template <typename T>
T& required(const std::shared_ptr<T>& service, const char* what) {
    if (!service) {
        std::fprintf(stderr, "no %s service installed\n", what);
        std::abort();
    }
    return *service;
}

}  // namespace

void install(Services services) { installed = std::move(services); }
AudioHardware& audio() { return required(installed.audio, "audio"); }
ProcessTable& processes() { return required(installed.processes, "process table"); }
Desktop& desktop() { return required(installed.desktop, "desktop"); }
Automation& automation() { return required(installed.automation, "automation"); }
SecretStore& secrets() { return required(installed.secrets, "secret store"); }

}  // namespace quorvel::platform
