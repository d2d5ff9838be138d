#include "platform/pipewire/default_name.h"

#include <spa/utils/json.h>

#include <cstring>

namespace quorvel::platform::pipewire {

std::optional<std::string> nameFromJson(const std::string& json) {
    spa_json outer, object;
    spa_json_init(&outer, json.data(), json.size());
    if (spa_json_enter_object(&outer, &object) <= 0) return std::nullopt;
    for (;;) {
        const char* token = nullptr;
        int length = spa_json_next(&object, &token);
        if (length <= 0 || !spa_json_is_string(token, length)) return std::nullopt;
        std::string key(size_t(length) + 1, '\0');
        if (spa_json_parse_stringn(token, length, key.data(), int(key.size())) <= 0) return std::nullopt;
        key.resize(std::strlen(key.c_str()));
        length = spa_json_next(&object, &token);
        if (length <= 0) return std::nullopt;
        if (key == "name") {
            if (!spa_json_is_string(token, length)) return std::nullopt;
            std::string value(size_t(length) + 1, '\0');
            if (spa_json_parse_stringn(token, length, value.data(), int(value.size())) <= 0) return std::nullopt;
            value.resize(std::strlen(value.c_str()));
            return value;
        }
        if (spa_json_is_container(token, length)) return std::nullopt;
    }
}

}  // namespace quorvel::platform::pipewire
