// The GNOME Shell extension's reply, "(aa{sv})" in GVariant's serialised
// form, as untrusted bytes. Any bytes are a list of windows owned by
// positive pids, with classes and titles in well-formed UTF-8, or nothing.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gnome/shell_reply.h"
#include "vault/input_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GBytes* bytes = g_bytes_new(data, size);
    GVariant* reply = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(aa{sv})"), bytes, FALSE));
    if (auto windows = quorvel::platform::gnome::shellReplyWindows(reply)) {
        if (windows->size() > quorvel::platform::gnome::kMaxWindows) std::abort();
        for (const auto& window : *windows) {
            if (window.ownerPID <= 0) std::abort();
            if (!quorvel::isWellFormedUTF8(window.appId) || !quorvel::isWellFormedUTF8(window.title)) std::abort();
        }
    }
    g_variant_unref(reply);
    g_bytes_unref(bytes);
    return 0;
}
