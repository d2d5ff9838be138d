#include "audio/properties.h"

#include <memory>

#include "platform/audio_statuses.h"

namespace quorvel {

AudioObjectPropertyAddress address(FourCharCode selector, FourCharCode scope) {
    return {selector, scope, kAudioObjectPropertyElementMain};
}

std::optional<std::string> string(AudioObjectID object, FourCharCode selector) {
    platform::TextRef reference = nullptr;
    uint32_t size = sizeof(reference);
    auto status = platform::audio().getPropertyData(object, address(selector, kAudioObjectPropertyScopeGlobal),
                                                    size, &reference);
    // The reader owns whatever reference came back, also on failure.
    std::unique_ptr<const std::string> owned(reference);
    if (status != platform::noErr || !owned) return std::nullopt;
    return *owned;
}

std::vector<AudioObjectID> list(AudioObjectID object, FourCharCode selector, FourCharCode scope) {
    return seenList(object, selector, scope).value_or(std::vector<AudioObjectID>{});
}

bool serverUnseen(platform::OSStatus status) {
    return status == platform::kStatusNoAudioServer || status == platform::kStatusTimedOut;
}

std::optional<std::vector<AudioObjectID>> seenList(AudioObjectID object, FourCharCode selector, FourCharCode scope) {
    auto where = address(selector, scope);
    uint32_t size = 0;
    platform::OSStatus status = platform::audio().getPropertyDataSize(object, where, size);
    if (serverUnseen(status)) return std::nullopt;
    if (status != platform::noErr) return std::vector<AudioObjectID>{};
    size_t count = size / sizeof(AudioObjectID);
    if (count == 0) return std::vector<AudioObjectID>{};
    // Entries the platform does not deliver stay 0.
    std::vector<AudioObjectID> ids(count, 0);
    uint32_t asked = uint32_t(count * sizeof(AudioObjectID));
    status = platform::audio().getPropertyData(object, where, asked, ids.data());
    if (serverUnseen(status)) return std::nullopt;
    if (status != platform::noErr) return std::vector<AudioObjectID>{};
    return ids;
}

}  // namespace quorvel
