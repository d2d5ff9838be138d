#include "platform/sway/sway_tree.h"

#include <nlohmann/json.hpp>

#include "base/json_nesting.h"
#include "base/text.h"

namespace quorvel::platform::sway {
namespace {

// Real trees are a handful of levels deep (root, output, workspace, a few
// containers); anything deeper is not walked.
constexpr int kMaxDepth = 64;

std::string text(const nlohmann::json& node, const char* key) {
    auto found = node.find(key);
    return found != node.end() && found->is_string() ? repairedUTF8(found->get<std::string>()) : std::string();
}

void collect(const nlohmann::json& node, int depth, std::vector<NativeWindow>& windows) {
    if (depth > kMaxDepth || !node.is_object()) return;
    // Scratchpad windows are hidden, as minimised ones are elsewhere.
    if (text(node, "type") == "workspace" && text(node, "name") == "__i3_scratch") return;
    auto pid = node.find("pid");
    if (pid != node.end() && pid->is_number_integer() && pid->get<int64_t>() > 0 && pid->get<int64_t>() <= INT32_MAX) {
        NativeWindow window;
        window.ownerPID = int32_t(pid->get<int64_t>());
        window.title = text(node, "name");
        window.appId = text(node, "app_id");
        window.xwayland = text(node, "shell") == "xwayland";
        if (auto properties = node.find("window_properties"); properties != node.end() && properties->is_object()) {
            if (window.appId.empty()) window.appId = text(*properties, "class");
            window.xwayland = true;
        }
        windows.push_back(std::move(window));
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        auto list = node.find(children);
        if (list == node.end() || !list->is_array()) continue;
        for (const auto& child : *list) collect(child, depth + 1, windows);
    }
}

}  // namespace

std::optional<std::vector<NativeWindow>> treeWindows(const std::string& json) {
    // nlohmann's parser keeps its own stack, but destroying a very deep
    // document recurses: refuse absurd nesting before parsing.
    if (!jsonNestedAtMost(json, 2 * kMaxDepth + 8)) return std::nullopt;
    nlohmann::json tree = nlohmann::json::parse(json, nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) return std::nullopt;
    std::vector<NativeWindow> windows;
    collect(tree, 0, windows);
    return windows;
}

}  // namespace quorvel::platform::sway
