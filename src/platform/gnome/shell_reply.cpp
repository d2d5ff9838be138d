#include "platform/gnome/shell_reply.h"

#include <cstdint>
#include <memory>

#include "base/text.h"

namespace quorvel::platform::gnome {
namespace {

using VariantPtr = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

VariantPtr entry(GVariant* dictionary, const char* key, const GVariantType* type) {
    return VariantPtr(g_variant_lookup_value(dictionary, key, type), &g_variant_unref);
}

std::string text(GVariant* dictionary, const char* key) {
    auto value = entry(dictionary, key, G_VARIANT_TYPE_STRING);
    if (!value) return {};
    gsize length = 0;
    const char* bytes = g_variant_get_string(value.get(), &length);
    return repairedUTF8(std::string_view(bytes, length));
}

bool flag(GVariant* dictionary, const char* key) {
    auto value = entry(dictionary, key, G_VARIANT_TYPE_BOOLEAN);
    return value && g_variant_get_boolean(value.get());
}

}  // namespace

std::optional<std::vector<NativeWindow>> shellReplyWindows(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(aa{sv})"))) return std::nullopt;
    if (g_variant_get_size(reply) > kMaxReplyBytes) return std::nullopt;
    VariantPtr list(g_variant_get_child_value(reply, 0), &g_variant_unref);
    std::vector<NativeWindow> windows;
    size_t count = g_variant_n_children(list.get());
    for (size_t i = 0; i < count && windows.size() < kMaxWindows; ++i) {
        VariantPtr window(g_variant_get_child_value(list.get(), i), &g_variant_unref);
        auto pid = entry(window.get(), "pid", G_VARIANT_TYPE_UINT32);
        if (!pid) continue;
        uint32_t owner = g_variant_get_uint32(pid.get());
        if (owner == 0 || owner > uint32_t(INT32_MAX)) continue;
        // Minimised windows are not on screen, as on X11.
        if (flag(window.get(), "minimized")) continue;
        windows.push_back(NativeWindow{int32_t(owner), text(window.get(), "wm-class"), text(window.get(), "title"),
                                       flag(window.get(), "xwayland")});
    }
    return windows;
}

}  // namespace quorvel::platform::gnome
