// Installs fakes of the platform seam for one test and restores the globals.
#pragma once

#include <memory>

#include "base/globals.h"
#include "platform/platform.h"

namespace quorvel::testing {

class ScopedPlatform {
public:
    explicit ScopedPlatform(platform::Services services) {
        platform::install(std::move(services));
        system = platform::kAudioObjectSystemObject;
        target = AudioFormat{16000.0, 1, 3, true};
        BROWSERS = browserTable();
        SERVICE = kServiceName;
        DEBUG = false;
        responsibleFor = nullptr;
    }
    ~ScopedPlatform() {
        platform::install({});
        DEBUG = false;
        responsibleFor = nullptr;
        out = FileHandle(1);
    }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

}  // namespace quorvel::testing
