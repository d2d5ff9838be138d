#include "platform/x11/compound_text.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace quorvel::platform::x11 {

CompoundTextDecoder::CompoundTextDecoder(std::string displayName) : displayName_(std::move(displayName)) {
    useUTF8CharacterType();
}

std::optional<std::string> CompoundTextDecoder::decode(const std::string& bytes) {
    if (!display_.usable()) {
        // Xlib opens through libxcb: only a server that takes us is asked.
        if (!gate_.mayConnect(displayName_)) return std::nullopt;
        display_ = XlibDisplay(displayName_);
        if (!display_.usable()) {
            gate_.refused();
            return std::nullopt;
        }
    }

    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    property.encoding = XInternAtom(display_.get(), "COMPOUND_TEXT", False);
    property.format = 8;
    property.nitems = bytes.size();
    if (!display_.usable() || property.encoding == None) return std::nullopt;

    char** list = nullptr;
    int count = 0;
    int status = Xutf8TextPropertyToTextList(display_.get(), &property, &list, &count);
    if (status < Success || !list) return std::nullopt;
    // A title holding NULs arrives as several segments; they join back with
    // nothing between them, as the other decoders keep no NULs either.
    std::string text;
    for (int i = 0; i < count; ++i) text += list[i];
    XFreeStringList(list);
    return text;
}

}  // namespace quorvel::platform::x11
