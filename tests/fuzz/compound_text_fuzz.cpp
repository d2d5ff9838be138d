// COMPOUND_TEXT window titles, decoded through Xlib as the desktop backend
// decodes them. Needs an X display (scripts/fuzz skips it without one).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/x11/compound_text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "compound_text_fuzz needs an X display (DISPLAY)\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* decoder = new quorvel::platform::x11::CompoundTextDecoder(std::getenv("DISPLAY"));
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto text = decoder->decode(bytes);
    // Segments join without the NULs that separated them.
    if (text && text->find('\0') != std::string::npos) std::abort();
    return 0;
}
