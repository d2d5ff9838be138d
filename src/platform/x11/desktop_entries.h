// Display names from the desktop entries (.desktop files), through GIO.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::platform::x11 {

// The entry's Name for the user's language; nothing when no entry is found.
std::optional<std::string> entryNameForId(const std::string& appId);
std::optional<std::string> entryNameForFile(const std::string& path);

// The entries' StartupWMClass keys. Building them all costs about a
// millisecond and a snapshot asks once per application, so the table is
// kept for a moment (entries are installed far less often).
class StartupClasses {
public:
    // The entry whose StartupWMClass names the window's class (or instance).
    std::optional<std::string> entryName(const std::string& className, const std::string& instance);

private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point builtAt_{};
    std::vector<std::pair<std::string, std::string>> entries_;  // StartupWMClass, Name, in GIO's order
};

}  // namespace quorvel::platform::x11
