#include "platform/x11/app_identifier.h"

#include <sstream>
#include <vector>

#include "platform/x11/proc_files.h"

namespace quorvel::platform::x11 {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// systemd writes a '-' inside a name part (and other bytes) as \xNN.
std::string unescaped(const std::string& part) {
    std::string text;
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '\\' && i + 3 < part.size() && part[i + 1] == 'x' && hexValue(part[i + 2]) >= 0 &&
            hexValue(part[i + 3]) >= 0) {
            text.push_back(char(hexValue(part[i + 2]) * 16 + hexValue(part[i + 3])));
            i += 3;
        } else {
            text.push_back(part[i]);
        }
    }
    return text;
}

std::vector<std::string> dashParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(name);
    while (std::getline(stream, part, '-')) parts.push_back(part);
    return parts;
}

std::string withoutDesktopSuffix(std::string name) {
    if (endsWith(name, ".desktop")) name.resize(name.size() - 8);
    return name;
}

std::optional<std::string> fromCgroup(int32_t pid) {
    auto bytes = readSmallFile("/proc/" + std::to_string(pid) + "/cgroup", 1u << 16);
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

std::optional<std::string> appIdFromUnitName(const std::string& unit) {
    std::string name;
    bool scope = endsWith(unit, ".scope");
    if (scope) {
        name = unit.substr(0, unit.size() - 6);
    } else if (endsWith(unit, ".service")) {
        name = unit.substr(0, unit.size() - 8);
        name = name.substr(0, name.find('@'));
    } else {
        return std::nullopt;
    }
    std::vector<std::string> parts = dashParts(name);
    if (parts.empty() || parts[0] != "app") return std::nullopt;
    // A scope always ends in its random part; a service has it after '@' if at all.
    if (scope) {
        if (parts.size() < 3) return std::nullopt;
        parts.pop_back();
    }
    std::string id;
    if (parts.size() == 2)
        id = parts[1];
    else if (parts.size() == 3)
        id = parts[2];
    else
        return std::nullopt;
    id = unescaped(id);
    if (id.empty()) return std::nullopt;
    return id;
}

AppIdentity appIdentity(int32_t pid) {
    AppIdentity identity;
    if (pid <= 0) return identity;
    if ((identity.id = fromCgroup(pid))) return identity;

    auto launchedFile = environmentVariable(pid, "GIO_LAUNCHED_DESKTOP_FILE");
    auto launchedPID = environmentVariable(pid, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (launchedFile && launchedPID && *launchedPID == std::to_string(pid)) {
        std::string base = launchedFile->substr(launchedFile->rfind('/') + 1);
        base = withoutDesktopSuffix(base);
        if (!base.empty()) {
            identity.id = base;
            identity.desktopFile = *launchedFile;
            return identity;
        }
    }
    if (auto chrome = environmentVariable(pid, "CHROME_DESKTOP")) {
        std::string base = withoutDesktopSuffix(*chrome);
        if (!base.empty()) identity.id = base;
    }
    return identity;
}

}  // namespace quorvel::platform::x11
