// What one process does with audio now, as its process object reports it.
#pragma once

#include <string>
#include <vector>

namespace quorvel::platform::audio_model {

struct ProcessActivity {
    bool input = false;   // a running capture stream of it records from a microphone
    bool output = false;  // a playback stream of it is running
    // The name of each running stream that records from a microphone
    // (Firefox names it after the tab that opened it), in stream order.
    std::vector<std::string> inputNames;
};

}  // namespace quorvel::platform::audio_model
