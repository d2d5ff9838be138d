#include "platform/hyprland/hyprland_clients.h"

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace quorvel::platform::hyprland {
namespace {

std::string text(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? repairedUTF8(found->get<std::string>()) : std::string();
}

bool flag(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

std::optional<std::vector<NativeWindow>> clientWindows(const std::string& json) {
    nlohmann::json clients = nlohmann::json::parse(json, nullptr, false);
    if (clients.is_discarded() || !clients.is_array()) return std::nullopt;
    std::vector<NativeWindow> windows;
    for (const auto& client : clients) {
        if (!client.is_object()) continue;
        auto pid = client.find("pid");
        if (pid == client.end() || !pid->is_number_integer() || pid->get<int64_t>() <= 0 ||
            pid->get<int64_t>() > INT32_MAX)
            continue;
        if (client.contains("mapped") && !flag(client, "mapped")) continue;
        if (flag(client, "hidden")) continue;
        // Special workspaces (the scratchpad) have negative ids.
        if (auto workspace = client.find("workspace"); workspace != client.end() && workspace->is_object())
            if (auto id = workspace->find("id"); id != workspace->end() && id->is_number_integer() && id->get<int64_t>() < 0)
                continue;
        windows.push_back(NativeWindow{int32_t(pid->get<int64_t>()), text(client, "class"), text(client, "title"),
                                       flag(client, "xwayland")});
    }
    return windows;
}

}  // namespace quorvel::platform::hyprland
