// The audio server's process objects as plain records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_hardware.h"

namespace quorvel {

struct AudioProcess {
    platform::AudioObjectID object = 0;
    int32_t pid = 0;      // always greater than 0
    bool input = false;   // running audio input now
    bool output = false;  // running audio output now
    // The names of its running microphone streams (read only while `input`);
    // a browser may name them after the page that records.
    std::vector<std::string> inputNames = {};

    friend bool operator==(const AudioProcess&, const AudioProcess&) = default;
};

// Every process object with a readable, positive pid, in the server's order.
std::vector<AudioProcess> audioProcesses();
// The same, or nothing when the audio server did not answer (none, frozen,
// restarting): that nobody records cannot be told from it.
std::optional<std::vector<AudioProcess>> seenAudioProcesses();
// The objects of `pid` and of every process whose application root is `pid`,
// ascending.
std::vector<platform::AudioObjectID> objects(int32_t pid);

}  // namespace quorvel
