#include "platform/browser/mozlz4.h"

#include <lz4.h>

#include <climits>
#include <cstdint>
#include <string_view>

namespace quorvel::platform::browser {

std::optional<std::string> decodeMozLz4(const std::string& file, size_t maxSize) {
    constexpr std::string_view magic("mozLz40\0", 8);
    constexpr size_t header = magic.size() + 4;
    if (file.size() < header || std::string_view(file).substr(0, magic.size()) != magic) return std::nullopt;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | uint8_t(file[magic.size() + size_t(i)]);
    if (size > maxSize || size > uint32_t(INT_MAX) || file.size() - header > size_t(INT_MAX)) return std::nullopt;
    std::string plain(size, '\0');
    int written = LZ4_decompress_safe(file.data() + header, plain.data(), int(file.size() - header), int(size));
    // The header's size is exact; anything else is a damaged file.
    if (written < 0 || uint32_t(written) != size) return std::nullopt;
    return plain;
}

}  // namespace quorvel::platform::browser
