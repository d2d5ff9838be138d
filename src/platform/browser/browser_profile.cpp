#include "platform/browser/browser_profile.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "base/integer_text.h"
#include "base/text.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform::browser {
namespace {

using linux_proc::commandLine;
using linux_proc::executableName;
using linux_proc::environmentVariable;
using linux_proc::readFile;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The profile folder under the configuration directory, by application id
// or by executable name.
std::optional<std::string> defaultProfileFolder(const std::string& applicationId, const std::string& executable) {
    static const std::map<std::string, std::string> folders = {
        {"chromium", "chromium"},
        {"chromium-browser", "chromium"},
        {"org.chromium.chromium", "chromium"},
        {"google-chrome", "google-chrome"},
        {"google-chrome-stable", "google-chrome"},
        {"com.google.chrome", "google-chrome"},
        {"chrome", "google-chrome"},
        {"microsoft-edge", "microsoft-edge"},
        {"com.microsoft.edge", "microsoft-edge"},
        {"msedge", "microsoft-edge"},
        {"brave-browser", "BraveSoftware/Brave-Browser"},
        {"com.brave.browser", "BraveSoftware/Brave-Browser"},
        {"brave", "BraveSoftware/Brave-Browser"},
        {"vivaldi-stable", "vivaldi"},
        {"com.vivaldi.vivaldi", "vivaldi"},
        {"vivaldi-bin", "vivaldi"},
        {"opera", "opera"},
        {"com.operasoftware.opera", "opera"},
    };
    for (const std::string& key : {lowercased(applicationId), executable}) {
        auto found = folders.find(key);
        if (found != folders.end()) return found->second;
    }
    return std::nullopt;
}

// A relative path is the browser's, from its working directory.
std::string resolved(int32_t pid, const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) return "";
    return std::string(cwd, size_t(n)) + "/" + path;
}

std::optional<unsigned long> listeningInode(uint16_t port) {
    auto table = readFile("/proc/net/tcp", 8u << 20);
    if (!table) return std::nullopt;
    // Listening on 127.0.0.1 or on every address both answer 127.0.0.1.
    char loopback[32], any[32];
    std::snprintf(loopback, sizeof loopback, "0100007F:%04X", unsigned(port));
    std::snprintf(any, sizeof any, "00000000:%04X", unsigned(port));
    std::istringstream lines(*table);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if ((local == loopback || local == any) && state == "0A") {
            if (auto number = parseUInt64(inode)) return *number;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool holdsSocket(int32_t pid, const std::string& link) {
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return false;
    char target[128];
    while (dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        ssize_t n = ::readlinkat(dirfd(dir.get()), entry->d_name, target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == link) return true;
    }
    return false;
}

// A decimal port number 1..65535 and nothing else.
std::optional<uint16_t> portNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    uint32_t port = parseUInt32(text).value_or(0);
    if (port == 0 || port > 65535) return std::nullopt;
    return uint16_t(port);
}

}  // namespace

std::optional<std::string> switchValue(const std::vector<std::string>& arguments, const std::string& prefix) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.compare(0, prefix.size(), prefix) == 0) return argument.substr(prefix.size());
    }
    // Chromium rewrites its command line into one text, arguments joined by
    // blanks; a value then runs up to the next switch.
    if (arguments.size() == 1) {
        const std::string& joined = arguments[0];
        size_t at = joined.find(" " + prefix);
        if (at == std::string::npos) return std::nullopt;
        size_t start = at + 1 + prefix.size();
        size_t end = joined.find(" --", start);
        std::string value = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> profileDirectory(int32_t browserPID, const std::string& applicationId) {
    if (auto given = switchValue(commandLine(browserPID), "--user-data-dir=")) {
        std::string path = resolved(browserPID, *given);
        if (path.empty()) return std::nullopt;
        return path;
    }
    auto folder = defaultProfileFolder(applicationId, executableName(browserPID));
    if (!folder) return std::nullopt;
    // The browser's environment, not ours, says where its configuration lives.
    if (auto home = environmentVariable(browserPID, "CHROME_CONFIG_HOME"); home && !home->empty() && (*home)[0] == '/')
        return *home + "/" + *folder;
    if (auto config = environmentVariable(browserPID, "XDG_CONFIG_HOME");
        config && !config->empty() && (*config)[0] == '/')
        return *config + "/" + *folder;
    if (auto home = environmentVariable(browserPID, "HOME"); home && !home->empty() && (*home)[0] == '/')
        return *home + "/.config/" + *folder;
    return std::nullopt;
}

std::optional<uint16_t> announcedDevToolsPort(const std::string& profile) {
    auto bytes = readFile(profile + "/DevToolsActivePort", 4096);
    if (!bytes) return std::nullopt;
    return portNumber(bytes->substr(0, bytes->find('\n')));
}

std::optional<uint16_t> commandLineDevToolsPort(const std::vector<std::string>& arguments) {
    auto value = switchValue(arguments, "--remote-debugging-port=");
    if (!value) return std::nullopt;
    // In a rewritten command line the page addresses may follow the number.
    return portNumber(value->substr(0, value->find(' ')));
}

bool loopbackListenerOwnedBy(uint16_t port, const std::vector<int32_t>& pids) {
    auto inode = listeningInode(port);
    if (!inode || *inode == 0) return false;
    std::string link = "socket:[" + std::to_string(*inode) + "]";
    for (int32_t pid : pids)
        if (holdsSocket(pid, link)) return true;
    return false;
}

}  // namespace quorvel::platform::browser
