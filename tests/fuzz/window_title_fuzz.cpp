// Window titles of type STRING: Latin-1 bytes (NUL included) become
// well-formed UTF-8 of one character per byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vault/input_text.h"
#include "platform/x11/window_title.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text = quorvel::platform::x11::latin1ToUTF8(bytes);
    if (!quorvel::isWellFormedUTF8(text)) std::abort();
    size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    if (characters != bytes.size()) std::abort();
    return 0;
}
