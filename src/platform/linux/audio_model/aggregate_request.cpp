#include "platform/linux/audio_model/aggregate_request.h"

#include "platform/linux/audio_model/property_table.h"

namespace quorvel::platform::audio_model {
namespace {

const std::string* text(const AggregateDeviceDescription& description, const std::string& key) {
    auto found = description.find(key);
    if (found == description.end()) return nullptr;
    return std::get_if<std::string>(&found->second);
}

const std::string* firstUID(const AggregateDeviceDescription& description, const std::string& key) {
    auto found = description.find(key);
    if (found == description.end()) return nullptr;
    auto* list = std::get_if<std::vector<AggregateSubDictionary>>(&found->second);
    if (!list || list->empty()) return nullptr;
    auto uid = list->front().find("uid");
    if (uid == list->front().end()) return nullptr;
    return std::get_if<std::string>(&uid->second);
}

bool flag(const AggregateDeviceDescription& description, const std::string& key) {
    auto found = description.find(key);
    if (found == description.end()) return false;
    auto* value = std::get_if<bool>(&found->second);
    return value && *value;
}

}  // namespace

std::optional<AggregateRequest> readAggregateRequest(const AggregateDeviceDescription& description) {
    const std::string* uid = text(description, "uid");
    const std::string* main = text(description, "master");
    const std::string* tap = firstUID(description, "taps");
    if (!uid || !main || !tap) return std::nullopt;
    return AggregateRequest{*uid, *main, *tap, flag(description, "followdefault")};
}

AudioStreamBasicDescription tapFormat(uint32_t rate) { return floatFormat(rate, 2); }

}  // namespace quorvel::platform::audio_model
