// The device names of the "default" metadata: values are JSON objects such as
// {"name": "spk"}, with whatever whitespace the writer chose. Pure: no daemon.
#pragma once

#include <optional>
#include <string>

namespace quorvel::platform::pipewire {

// The "name" member of a metadata JSON object, when it is a string.
std::optional<std::string> nameFromJson(const std::string& json);

}  // namespace quorvel::platform::pipewire
