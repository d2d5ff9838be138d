// An automation channel that answers scripts from a table and records them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation.h"

namespace quorvel::testing {

class FakeAutomation : public platform::Automation {
public:
    // Script text to result; a script not in the table does not compile.
    std::map<std::string, platform::AutomationResult> answers;
    std::vector<std::string> scripts;
    // The application root each script was asked for; 0 when none was named.
    std::vector<int32_t> roots;
    // Every deadline handed down, in order.
    std::vector<std::chrono::steady_clock::time_point> peerDeadlines;

    void limitPeersUntil(std::chrono::steady_clock::time_point deadline) override { peerDeadlines.push_back(deadline); }

    std::optional<platform::AutomationResult> execute(const std::string& script) override {
        scripts.push_back(script);
        if (roots.size() < scripts.size()) roots.push_back(0);
        auto found = answers.find(script);
        if (found == answers.end()) return std::nullopt;
        return found->second;
    }
    std::optional<platform::AutomationResult> executeFor(const std::string& script, int32_t applicationRoot) override {
        roots.push_back(applicationRoot);
        return execute(script);
    }
};

// Descriptor builders for replies.
inline platform::Descriptor leaf(std::optional<std::string> text) {
    platform::Descriptor descriptor;
    descriptor.stringValue = std::move(text);
    return descriptor;
}
inline platform::Descriptor listOf(std::vector<std::optional<platform::Descriptor>> items) {
    platform::Descriptor descriptor;
    descriptor.items = std::move(items);
    return descriptor;
}
// A window-by-tab reply of titles.
inline platform::Descriptor windowsOfTabs(const std::vector<std::vector<std::string>>& windows) {
    std::vector<std::optional<platform::Descriptor>> items;
    for (const auto& tabs : windows) {
        std::vector<std::optional<platform::Descriptor>> tabItems;
        for (const auto& title : tabs) tabItems.push_back(leaf(title));
        items.push_back(listOf(std::move(tabItems)));
    }
    return listOf(std::move(items));
}

}  // namespace quorvel::testing
