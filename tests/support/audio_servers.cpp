#include "support/audio_servers.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace quorvel::testing {
namespace {

// `export NAME='value'` lines of a session's env file.
std::map<std::string, std::string> readEnvFile(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with("export ")) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
        values[line.substr(7, equals - 7)] = value;
    }
    return values;
}

const char* kSessionVariables[] = {"QUORVEL_SESSION_DIR", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                   "XDG_STATE_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                                   "QUORVEL_SESSION_AUDIO_SERVER"};

// A session of our own for the other server, started once and stopped at exit.
std::string ownSession(AudioServer server) {
    static std::mutex mutex;
    static std::map<AudioServer, std::string> started;
    std::lock_guard lock(mutex);
    if (auto where = started.find(server); where != started.end()) return where->second;
    std::string dir = "/tmp/quorvel-e2e-" + serverName(server) + "-" + std::to_string(getpid());
    std::string script = std::string(QUORVEL_SOURCE_DIR) + "/scripts/session";
    std::string flag = server == AudioServer::pulseaudio ? " --pulseaudio" : "";
    // Started from a clean environment of the test's user, whatever the test set meanwhile.
    if (std::system((script + " start" + flag + " '" + dir + "' >/dev/null 2>&1 </dev/null").c_str()) != 0) dir.clear();
    started[server] = dir;
    if (!dir.empty()) {
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit([] {
                for (const auto& [kind, path] : started)
                    if (!path.empty())
                        std::system((std::string(QUORVEL_SOURCE_DIR) + "/scripts/session stop '" + path +
                                     "' >/dev/null 2>&1; rm -rf '" + path + "'")
                                        .c_str());
            });
        }
    }
    return dir;
}

}  // namespace

AudioServer currentAudioServer() {
    const char* name = std::getenv("QUORVEL_SESSION_AUDIO_SERVER");
    return name && std::string(name) == "pulseaudio" ? AudioServer::pulseaudio : AudioServer::pipewire;
}

AudioServerScope::AudioServerScope(AudioServer server) {
    if (!std::getenv("QUORVEL_SESSION_DIR") || currentAudioServer() == server) return;
    const char* named = std::getenv(server == AudioServer::pulseaudio ? "QUORVEL_PULSEAUDIO_SESSION_DIR"
                                                                      : "QUORVEL_PIPEWIRE_SESSION_DIR");
    std::string dir = named && *named ? named : ownSession(server);
    if (dir.empty()) return;
    auto values = readEnvFile(dir + "/env");
    if (values.empty()) return;
    for (const char* name : kSessionVariables) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        auto value = values.find(name);
        if (value != values.end())
            setenv(name, value->second.c_str(), 1);
        else
            unsetenv(name);
    }
}

AudioServerScope::~AudioServerScope() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::vector<std::string> playerCommand(const std::string& sink, const std::string& file) {
    return {"paplay", "-d", sink, file};
}

std::vector<std::string> recorderCommand(const std::string& source) {
    return {"parec", "-d", source, "/dev/null"};
}

}  // namespace quorvel::testing
