// profiles.ini and installs.ini: any text gives, for each question the
// profile lookup asks, a value taken from one of its lines, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/browser/firefox_profile.h"

using quorvel::platform::browser::iniValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (auto value : {iniValue(text, "", "Default"), iniValue(text, "Install", "Default"),
                       iniValue(text, "Profile", "Path", "Default", "1"),
                       iniValue(text, "Profile", "IsRelative", "Default", "1")})
        if (value && (value->find('\n') != std::string::npos || text.find(*value) == std::string::npos)) std::abort();
    return 0;
}
