#include "platform/x11/app_identifier.h"

#include <sstream>

#include "platform/linux/proc_files.h"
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
    auto bytes = linux_proc::readFile("/proc/" + std::to_string(pid) + "/cgroup", 1u << 16);
    if (!bytes) return std::nullopt;
    std::istringstream lines(*bytes);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 3, "0::") != 0) continue;
        std::string unit = line.substr(line.rfind('/') + 1);
        return appIdFromUnitName(unit);
    }
    return std::nullopt;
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
