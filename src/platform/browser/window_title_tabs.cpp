#include "platform/browser/window_title_tabs.h"

namespace quorvel::platform::browser {

std::string withoutBrowserSuffix(const std::string& windowTitle, const std::vector<std::string>& browserNames) {
    for (const auto& name : browserNames) {
        if (name.empty()) continue;
        std::string suffix = " - " + name;
        if (windowTitle.size() >= suffix.size() &&
            windowTitle.compare(windowTitle.size() - suffix.size(), suffix.size(), suffix) == 0)
            return windowTitle.substr(0, windowTitle.size() - suffix.size());
    }
    return windowTitle;
}

std::vector<std::string> knownBrowserNames() {
    return {"Chromium", "Google Chrome", "Microsoft Edge", "Brave", "Vivaldi", "Opera"};
}

}  // namespace quorvel::platform::browser
