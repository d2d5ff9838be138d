// The audio servers the end-to-end suites run on: every audio test takes one
// as its parameter and runs inside a private session of that server.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel::testing {

enum class AudioServer { pipewire, pulseaudio };

inline const std::vector<AudioServer> kAudioServers{AudioServer::pipewire, AudioServer::pulseaudio};

inline std::string serverName(AudioServer server) { return server == AudioServer::pipewire ? "PipeWire" : "PulseAudio"; }
inline std::ostream& operator<<(std::ostream& out, AudioServer server) { return out << serverName(server); }

// For its lifetime, this process's environment (inherited by the agent and
// every tool a test starts) is that of a private session running `server`:
// the session the test program runs in, when it runs that server; else the
// one named by QUORVEL_PULSEAUDIO_SESSION_DIR / QUORVEL_PIPEWIRE_SESSION_DIR;
// else one started for this test program (scripts/session start [--pulseaudio])
// and stopped when it ends. The environment is restored afterwards.
class AudioServerScope {
public:
    explicit AudioServerScope(AudioServer server);
    ~AudioServerScope();
    AudioServerScope(const AudioServerScope&) = delete;
    AudioServerScope& operator=(const AudioServerScope&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The server of the session the environment names now.
AudioServer currentAudioServer();

// A player of `file` on `sink` and a recorder of `source` that work on
// either server (the PulseAudio tools, which pipewire-pulse serves too).
std::vector<std::string> playerCommand(const std::string& sink, const std::string& file);
std::vector<std::string> recorderCommand(const std::string& source);

}  // namespace quorvel::testing
