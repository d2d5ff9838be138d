#include "platform/browser/window_title_tabs.h"

#include <string_view>

namespace quorvel::platform::browser {
namespace {

constexpr std::string_view kDashes[] = {" - ", " \u2013 ", " \u2014 "};

bool startsWithDash(std::string_view text) {
    for (auto dash : kDashes)
        if (text.substr(0, dash.size()) == dash && text.size() > dash.size()) return true;
    return false;
}

// Where the brand part of the title starts, or npos.
size_t brandStart(std::string_view title, std::string_view name) {
    size_t best = std::string_view::npos;
    for (auto dash : kDashes) {
        std::string suffix = std::string(dash) + std::string(name);
        size_t at = title.rfind(suffix);
        if (at == std::string_view::npos || at == 0) continue;
        std::string_view rest = title.substr(at + suffix.size());
        // Only a profile name may follow the brand, and only after a dash.
        if (!rest.empty() && !startsWithDash(rest)) continue;
        if (best == std::string_view::npos || at > best) best = at;
    }
    return best;
}

}  // namespace

std::string withoutBrowserSuffix(const std::string& windowTitle, const std::vector<std::string>& browserNames) {
    for (const auto& name : browserNames) {
        if (name.empty()) continue;
        size_t at = brandStart(windowTitle, name);
        if (at != std::string_view::npos) return windowTitle.substr(0, at);
    }
    return windowTitle;
}

std::vector<std::string> knownBrowserNames() {
    // Edge writes its brand with a zero-width space (some builds add a blank too).
    return {"Chromium", "Google Chrome", "Microsoft\u200bEdge", "Microsoft\u200b Edge", "Microsoft Edge",
            "Brave", "Vivaldi", "Opera"};
}

}  // namespace quorvel::platform::browser
