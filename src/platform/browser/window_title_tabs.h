// A browser window's title is its active tab's title, " - ", and the
// browser's name; this takes the browser's name off again.
#pragma once

#include <string>
#include <vector>

namespace quorvel::platform::browser {

// The title without the first of `browserNames` it ends with (after " - ");
// unchanged when it ends with none of them.
std::string withoutBrowserSuffix(const std::string& windowTitle, const std::vector<std::string>& browserNames);

// The names Chromium-family browsers put at the end of their window titles.
std::vector<std::string> knownBrowserNames();

}  // namespace quorvel::platform::browser
