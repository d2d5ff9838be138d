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

AppIdentity appIdentity(int32_t pid) {
    AppIdentity identity;
    if (pid <= 0) return identity;
    if ((identity.id = fromCgroup(pid))) return identity;

    auto launchedFile = linux_proc::environmentVariable(pid, "GIO_LAUNCHED_DESKTOP_FILE");
    auto launchedPID = linux_proc::environmentVariable(pid, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (launchedFile && launchedPID && *launchedPID == std::to_string(pid)) {
        std::string base = launchedFile->substr(launchedFile->rfind('/') + 1);
        base = withoutDesktopSuffix(base);
        if (!base.empty()) {
            identity.id = base;
            identity.desktopFile = *launchedFile;
            return identity;
        }
    }
    if (auto chrome = linux_proc::environmentVariable(pid, "CHROME_DESKTOP")) {
        std::string base = withoutDesktopSuffix(*chrome);
        if (!base.empty()) identity.id = base;
    }
    return identity;
}

}  // namespace quorvel::platform::x11
