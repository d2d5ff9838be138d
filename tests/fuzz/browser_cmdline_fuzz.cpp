// Browser command lines as /proc/PID/cmdline gives them (NUL-separated, or
// one blank-joined text after Chromium rewrote it), and a Firefox lock
// link's text. A switch's value is a part of the line, a DevTools port is
// 1..65535, a lock owner is a positive pid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/browser/browser_profile.h"
#include "platform/browser/firefox_profile.h"

using namespace quorvel::platform::browser;

namespace {

std::vector<std::string> split(const std::string& bytes) {
    std::vector<std::string> arguments;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(bytes.substr(start, end - start));
    if (start < bytes.size()) arguments.push_back(bytes.substr(start));
    return arguments;
}

void checkLine(const std::vector<std::string>& arguments, const std::string& bytes) {
    for (const char* prefix : {"--remote-debugging-port=", "--user-data-dir="})
        if (auto value = switchValue(arguments, prefix); value && bytes.find(*value) == std::string::npos)
            std::abort();
    if (auto port = commandLineDevToolsPort(arguments); port && *port == 0) std::abort();
    if (auto profile = profileArgument(arguments); profile && bytes.find(*profile) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    checkLine(split(bytes), bytes);
    checkLine({bytes}, bytes);
    if (auto owner = lockOwner(bytes); owner && *owner <= 0) std::abort();
    return 0;
}
