#include "platform/linux/unit_name.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace quorvel::platform {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string> dashParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(name);
    while (std::getline(stream, part, '-')) parts.push_back(part);
    return parts;
}

}  // namespace

std::string unescapedUnitName(std::string_view unit) {
    std::string name;
    for (size_t i = 0; i < unit.size(); ++i) {
        if (unit[i] == '\\' && unit.size() - i >= 4 && unit[i + 1] == 'x') {
            unsigned value = 0;
            auto hex = unit.substr(i + 2, 2);
            auto [end, error] = std::from_chars(hex.data(), hex.data() + 2, value, 16);
            if (error == std::errc() && end == hex.data() + 2) {
                name.push_back(char(value));
                i += 3;
                continue;
            }
        }
        name.push_back(unit[i]);
    }
    return name;
}

bool isAppUnitName(std::string_view escaped) {
    std::string unit = unescapedUnitName(escaped);
    std::string_view name(unit);
    if (name.substr(0, 4) != "app-") return false;
    name.remove_prefix(4);
    if (endsWith(name, ".scope")) {
        name.remove_suffix(6);
        // <app-id>-<random>: both parts non-empty.
        auto dash = name.rfind('-');
        return dash != std::string_view::npos && dash > 0 && dash + 1 < name.size();
    }
    if (endsWith(name, ".service")) {
        name.remove_suffix(8);
        auto at = name.find('@');
        return (at == std::string_view::npos ? name.size() : at) > 0;
    }
    return false;
}

std::optional<std::string> appIdFromUnitName(const std::string& unit) {
    std::string name;
    bool scope = endsWith(unit, ".scope");
    if (scope) {
        name = unit.substr(0, unit.size() - 6);
    } else if (endsWith(unit, ".service")) {
        name = unit.substr(0, unit.size() - 8);
        name = name.substr(0, name.find('@'));
    } else {
        return std::nullopt;
    }
    std::vector<std::string> parts = dashParts(name);
    if (parts.empty() || parts[0] != "app") return std::nullopt;
    // A scope always ends in its random part; a service has it after '@' if at all.
    if (scope) {
        if (parts.size() < 3) return std::nullopt;
        parts.pop_back();
    }
    std::string id;
    if (parts.size() == 2)
        id = parts[1];
    else if (parts.size() == 3)
        id = parts[2];
    else
        return std::nullopt;
    // systemd writes a '-' inside a name part (and other bytes) as \xNN.
    id = unescapedUnitName(id);
    if (id.empty()) return std::nullopt;
    return id;
}

}  // namespace quorvel::platform
