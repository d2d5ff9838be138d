#include "support/session_faults.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/process_runner.h"

namespace quorvel::testing {

std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

bool ourNodesOnTheGraph() {
    const char* server = std::getenv("QUORVEL_SESSION_AUDIO_SERVER");
    // On PulseAudio our streams are record streams named "quorvel-capture".
    if (server && std::string(server) == "pulseaudio")
        return commandOutput("pactl list source-outputs").find("quorvel-capture") != std::string::npos;
    return commandOutput("pw-dump").find("\"node.name\": \"quorvel-") != std::string::npos;
}

int sessionVerbStatus(const std::string& verb, const std::string& argument) {
    std::string command = std::string(QUORVEL_SOURCE_DIR) + "/scripts/session " + verb + " '" +
                          envOr("QUORVEL_SESSION_DIR", "") + "' " + argument + " >/dev/null 2>&1 </dev/null";
    int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool sessionVerb(const std::string& verb, const std::string& argument) { return sessionVerbStatus(verb, argument) == 0; }

}  // namespace quorvel::testing
