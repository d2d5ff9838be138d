#include "base/text.h"

#include <glib.h>

#include <memory>

namespace quorvel {
namespace {

struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFreeDeleter>;

std::string take(gchar* p) {
    GString_ owned(p);
    return owned ? std::string(owned.get()) : std::string();
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
    return g_utf8_validate_len(bytes.data(), gsize(bytes.size()), nullptr);
}

std::string repairedUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    // g_utf8_make_valid maps each bad byte to U+FFFD; embedded NULs survive.
    std::string repaired;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* validEnd = nullptr;
        g_utf8_validate_len(p, gsize(end - p), &validEnd);
        repaired.append(p, validEnd);
        p = validEnd;
        if (p < end) {
            if (*p == '\0') {
                repaired.push_back('\0');
            } else {
                repaired.append("\xEF\xBF\xBD");
            }
            ++p;
        }
    }
    return repaired;
}

std::string lowercased(std::string_view text) {
    std::string valid = repairedUTF8(text);
    // g_utf8_strdown stops at NUL; lower-case each NUL-free piece.
    std::string result;
    size_t start = 0;
    while (start <= valid.size()) {
        size_t nul = valid.find('\0', start);
        size_t stop = nul == std::string::npos ? valid.size() : nul;
        result += take(g_utf8_strdown(valid.data() + start, gssize(stop - start)));
        if (nul == std::string::npos) break;
        result.push_back('\0');
        start = nul + 1;
    }
    return result;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::string va = repairedUTF8(a), vb = repairedUTF8(b);
    if (va.find('\0') != std::string::npos || vb.find('\0') != std::string::npos) return va == vb;
    return take(g_utf8_normalize(va.c_str(), -1, G_NORMALIZE_NFD)) ==
           take(g_utf8_normalize(vb.c_str(), -1, G_NORMALIZE_NFD));
}

}  // namespace quorvel
