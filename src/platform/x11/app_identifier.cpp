#include "platform/x11/app_identifier.h"

#include "platform/linux/proc_files.h"
#include "platform/linux/responsible_process.h"
#include "platform/linux/unit_name.h"

namespace quorvel::platform::x11 {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string withoutDesktopSuffix(std::string name) {
    if (endsWith(name, ".desktop")) name.resize(name.size() - 8);
    return name;
}

std::optional<std::string> fromCgroup(int32_t pid) {
    auto path = cgroupPathOf(pid);
    if (!path) return std::nullopt;
    return appIdFromUnitName(path->substr(path->rfind('/') + 1));
}

}  // namespace

std::vector<std::string> identityVariables() {
    return {"GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID", "CHROME_DESKTOP"};
}

AppIdentity appIdentity(int32_t pid, linux_proc::ProcessEnvironments& environments) {
    auto started = linux_proc::startTimeOf(pid);
    return started ? appIdentity(pid, *started, environments) : AppIdentity{};
}

AppIdentity appIdentity(int32_t pid, unsigned long long started, linux_proc::ProcessEnvironments& environments) {
    AppIdentity identity;
    if (pid <= 0) return identity;
    if ((identity.id = fromCgroup(pid))) return identity;

    auto variables = environments.of(pid, started);
    if (!variables) return identity;
    auto variable = [&variables](const char* name) -> std::optional<std::string> {
        auto found = variables->find(name);
        if (found == variables->end()) return std::nullopt;
        return found->second;
    };
    auto launchedFile = variable("GIO_LAUNCHED_DESKTOP_FILE");
    auto launchedPID = variable("GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (launchedFile && launchedPID && *launchedPID == std::to_string(pid)) {
        std::string base = launchedFile->substr(launchedFile->rfind('/') + 1);
        base = withoutDesktopSuffix(base);
        if (!base.empty()) {
            identity.id = base;
            identity.desktopFile = *launchedFile;
            return identity;
        }
    }
    if (auto chrome = variable("CHROME_DESKTOP")) {
        std::string base = withoutDesktopSuffix(*chrome);
        if (!base.empty()) identity.id = base;
    }
    return identity;
}

}  // namespace quorvel::platform::x11
