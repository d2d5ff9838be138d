// Which audio server the agent speaks to, chosen once at start:
// QUORVEL_AUDIO_SERVER=pipewire|pulseaudio forces one; otherwise PipeWire's
// native protocol when its socket answers, else PulseAudio (a PulseAudio
// server, or pipewire-pulse where only its socket is reachable).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/audio_hardware.h"

namespace quorvel::platform {

enum class AudioServer { pipewire, pulseaudio };

// The server QUORVEL_AUDIO_SERVER names, when it names one (any letter case).
std::optional<AudioServer> forcedAudioServer(const char* value);
// The path of PipeWire's socket: PIPEWIRE_REMOTE (absolute, or under the
// runtime dir), else pipewire-0 under PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR.
std::string pipewireSocketPath(const char* remote, const char* pipewireRuntime, const char* runtime);

AudioServer chooseAudioServer();
std::shared_ptr<AudioHardware> makeAudioHardware(AudioServer server);

}  // namespace quorvel::platform
