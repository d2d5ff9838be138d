#include "activity/identity.h"

#include <algorithm>

#include "base/globals.h"
#include "base/text.h"
#include "platform/platform.h"

namespace quorvel {
namespace {

// The name buffer the process table fills: 256 bytes, NUL-terminated.
constexpr size_t kNameBufferSize = 256;
constexpr int kMaxClimbs = 30;

}  // namespace

int32_t parent(int32_t pid) { return platform::processes().parentOf(pid).value_or(0); }

std::string processName(int32_t pid) {
    auto raw = platform::processes().shortName(pid);
    if (!raw) return {};
    std::string_view bytes(*raw);
    bytes = bytes.substr(0, std::min(bytes.find('\0'), kNameBufferSize - 1));
    return repairedUTF8(bytes);
}

int32_t appRoot(int32_t pid) {
    if (responsibleFor) {
        int32_t responsible = responsibleFor(pid);
        if (responsible > 0 && responsible != pid) return responsible;
    }
    std::string name = processName(pid);
    int32_t current = pid;
    for (int climb = 0; climb < kMaxClimbs; ++climb) {
        int32_t up = parent(current);
        if (up <= 1) return current;
        if (!canonicallyEqual(processName(up), name)) return current;
        current = up;
    }
    return current;
}

std::string appName(int32_t pid) {
    auto application = platform::desktop().runningApplication(pid);
    if (application && application->bundleIdentifier) return lowercased(*application->bundleIdentifier);
    return lowercased(processName(pid));
}

}  // namespace quorvel
