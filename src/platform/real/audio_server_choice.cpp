#include "platform/real/audio_server_choice.h"

#include <chrono>
#include <unistd.h>

#include <cstdlib>

#include "base/text.h"
#include "base/trace.h"
#include "platform/local_socket.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/pulse/pulse_hardware.h"

namespace quorvel::platform {
namespace {

// A socket that does not take a connection in this long is no server to choose.
constexpr auto kProbeTimeout = std::chrono::milliseconds(500);

}  // namespace

std::optional<AudioServer> forcedAudioServer(const char* value) {
    if (!value) return std::nullopt;
    std::string name = lowercased(value);
    if (name == "pipewire") return AudioServer::pipewire;
    if (name == "pulseaudio" || name == "pulse") return AudioServer::pulseaudio;
    return std::nullopt;
}

std::string pipewireSocketPath(const char* remote, const char* pipewireRuntime, const char* runtime) {
    std::string name = remote && *remote ? remote : "pipewire-0";
    if (name.front() == '/') return name;
    const char* dir = pipewireRuntime && *pipewireRuntime ? pipewireRuntime : runtime;
    return std::string(dir && *dir ? dir : "/run/user/" + std::to_string(getuid())) + "/" + name;
}

AudioServer chooseAudioServer() {
    if (auto forced = forcedAudioServer(std::getenv("QUORVEL_AUDIO_SERVER"))) return *forced;
    std::string path = pipewireSocketPath(std::getenv("PIPEWIRE_REMOTE"), std::getenv("PIPEWIRE_RUNTIME_DIR"),
                                          std::getenv("XDG_RUNTIME_DIR"));
    LocalSocket probe(path, std::chrono::steady_clock::now() + kProbeTimeout);
    trace("audio server: PipeWire socket " + path + (probe.connected() ? " answers" : " does not answer"));
    return probe.connected() ? AudioServer::pipewire : AudioServer::pulseaudio;
}

std::shared_ptr<AudioHardware> makeAudioHardware(AudioServer server) {
    if (server == AudioServer::pulseaudio) return std::make_shared<pulse::PulseHardware>();
    return std::make_shared<pipewire::PipeWireHardware>();
}

}  // namespace quorvel::platform
