#include "platform/pipewire/audio_format.h"

#include <spa/param/format.h>
#include <spa/pod/iter.h>

namespace quorvel::platform::pipewire {
namespace {

// The value of a property, or a choice's default.
const spa_pod* valueOf(const spa_pod_object* object, uint32_t key) {
    const spa_pod_prop* prop = spa_pod_object_find_prop(object, nullptr, key);
    if (!prop) return nullptr;
    uint32_t count = 0, choice = 0;
    const spa_pod* value = spa_pod_get_values(&prop->value, &count, &choice);
    return count > 0 ? value : nullptr;
}

std::optional<uint32_t> idValue(const spa_pod_object* object, uint32_t key) {
    uint32_t value = 0;
    const spa_pod* pod = valueOf(object, key);
    if (!pod || spa_pod_get_id(pod, &value) < 0) return std::nullopt;
    return value;
}

std::optional<int32_t> intValue(const spa_pod_object* object, uint32_t key) {
    int32_t value = 0;
    const spa_pod* pod = valueOf(object, key);
    if (!pod || spa_pod_get_int(pod, &value) < 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<RawAudioFormat> parseRawAudioFormat(const spa_pod* param) {
    if (!param || !spa_pod_is_object(param)) return std::nullopt;
    const auto* object = reinterpret_cast<const spa_pod_object*>(param);
    if (idValue(object, SPA_FORMAT_mediaType) != SPA_MEDIA_TYPE_audio ||
        idValue(object, SPA_FORMAT_mediaSubtype) != SPA_MEDIA_SUBTYPE_raw)
        return std::nullopt;
    RawAudioFormat format;
    if (auto rate = intValue(object, SPA_FORMAT_AUDIO_rate); rate && *rate > 0) format.rate = uint32_t(*rate);
    if (auto channels = intValue(object, SPA_FORMAT_AUDIO_channels); channels && *channels > 0)
        format.channels = uint32_t(*channels);
    if (const spa_pod* positions = valueOf(object, SPA_FORMAT_AUDIO_position);
        positions && spa_pod_is_array(positions) &&
        SPA_POD_ARRAY_VALUE_TYPE(reinterpret_cast<const spa_pod_array*>(positions)) == SPA_TYPE_Id) {
        uint32_t count = 0;
        if (auto* ids = static_cast<const uint32_t*>(spa_pod_get_array(positions, &count)))
            format.positions.assign(ids, ids + count);
    }
    // Positions tell the channel count where the count itself is a range.
    if (!format.positions.empty()) format.channels = uint32_t(format.positions.size());
    return format;
}

}  // namespace quorvel::platform::pipewire
