// Process-wide values, set once by main before any other thread starts and
// read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/file_handle.h"

namespace quorvel {

struct AudioFormat {
    double sampleRate;
    uint32_t channels;
    uint32_t commonFormat;  // 3: signed 16-bit integer
    bool interleaved;
};

using ResponsibleFunction = int32_t (*)(int32_t pid);

// The system audio object (a platform::AudioObjectID); base sits below the seam.
inline uint32_t system = 0;
inline ResponsibleFunction responsibleFor = nullptr;
inline FileHandle out{1};
inline AudioFormat target{};
inline bool DEBUG = false;
inline std::map<std::string, std::string> BROWSERS;
inline std::string SERVICE;
inline std::vector<std::string> args;
// The arguments as given, letter case kept (values come from here).
inline std::vector<std::string> givenArgs;

constexpr const char* kServiceName = "com.quorvel.vault";

// The browser table: bundle identifier (lower case) to browser family.
std::map<std::string, std::string> browserTable();

}  // namespace quorvel
