// Display names from the desktop entries (.desktop files), through GIO.
#pragma once

#include <optional>
#include <string>

namespace quorvel::platform::x11 {

// The entry's Name for the user's language; nothing when no entry is found.
std::optional<std::string> entryNameForId(const std::string& appId);
std::optional<std::string> entryNameForFile(const std::string& path);
// The entry whose StartupWMClass names the window's class (or instance).
std::optional<std::string> entryNameForWindowClass(const std::string& className, const std::string& instance);

}  // namespace quorvel::platform::x11
