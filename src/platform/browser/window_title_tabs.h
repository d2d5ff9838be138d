// A browser window's title is its active tab's title, a dash, and the
// browser's name (Chromium may add the profile's name after it); this takes
// the browser's part off again.
#pragma once

#include <string>
#include <vector>

namespace quorvel::platform::browser {

// The title without the last " <dash> <name>" of the first of `browserNames`
// that it ends with, or that is followed only by " <dash> <profile name>";
// the dash is a hyphen, an en dash or an em dash (localised titles use
// either). Unchanged when no name matches.
std::string withoutBrowserSuffix(const std::string& windowTitle, const std::vector<std::string>& browserNames);

// The names Chromium-family browsers put at the end of their window titles.
std::vector<std::string> knownBrowserNames();

}  // namespace quorvel::platform::browser
