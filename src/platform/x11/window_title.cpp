#include "platform/x11/window_title.h"

#include <X11/Xatom.h>

#include "base/text.h"

namespace quorvel::platform::x11 {

std::string latin1ToUTF8(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text.push_back(char(byte));
        } else {
            text.push_back(char(0xC0 | (byte >> 6)));
            text.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::optional<std::string> windowTitle(const std::optional<RawProperty>& netWmName,
                                       const std::optional<RawProperty>& wmName, const Atoms& atoms,
                                       CompoundTextDecoder& compoundText) {
    if (netWmName && netWmName->format == 8 && netWmName->type == atoms.utf8String)
        return repairedUTF8(netWmName->bytes);
    if (!wmName || wmName->format != 8) return std::nullopt;
    if (wmName->type == XA_STRING) return latin1ToUTF8(wmName->bytes);
    if (wmName->type == atoms.compoundText) {
        if (auto decoded = compoundText.decode(wmName->bytes)) return repairedUTF8(*decoded);
        return std::nullopt;
    }
    // UTF8_STRING, or a type we do not know: take it as UTF-8, repaired.
    return repairedUTF8(wmName->bytes);
}

}  // namespace quorvel::platform::x11
