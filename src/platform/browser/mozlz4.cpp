#include "platform/browser/mozlz4.h"

#include <lz4.h>

#include <climits>
#include <cstdint>

namespace quorvel::platform::browser {
namespace {

// An LZ4 length: the token's nibble, and when that is 15, bytes that each
// add up to 255 until one is smaller.
bool addLength(const uint8_t*& p, const uint8_t* end, uint64_t nibble, uint64_t& length) {
    length = nibble;
    if (nibble != 15) return true;
    for (;;) {
        if (p == end) return false;
        uint8_t more = *p++;
        length += more;
        if (more != 255) return true;
    }
}

// What an LZ4 block decodes to, from its sequence headers alone (literals are
// skipped, nothing is copied); nothing when the block is cut short or holds
// more than `limit`. Offsets are left to the decoder to check.
std::optional<uint64_t> decodedLength(std::string_view block, uint64_t limit) {
    const auto* p = reinterpret_cast<const uint8_t*>(block.data());
    const auto* end = p + block.size();
    uint64_t total = 0;
    while (p < end) {
        uint8_t token = *p++;
        uint64_t literals = 0;
        if (!addLength(p, end, token >> 4, literals) || literals > uint64_t(end - p)) return std::nullopt;
        p += literals;
        total += literals;
        if (p == end) break;  // the last sequence holds literals only
        if (end - p < 2) return std::nullopt;
        p += 2;  // the match offset
        uint64_t match = 0;
        if (!addLength(p, end, token & 15, match)) return std::nullopt;
        total += match + 4;
        if (total > limit) return std::nullopt;
    }
    if (total > limit) return std::nullopt;
    return total;
}

}  // namespace

std::optional<std::string> decodeMozLz4(std::string_view file, size_t maxSize) {
    std::string plain;
    if (!decodeMozLz4Into(file, maxSize, plain)) return std::nullopt;
    return plain;
}

bool decodeMozLz4Into(std::string_view file, size_t maxSize, std::string& plain) {
    constexpr std::string_view magic("mozLz40\0", 8);
    constexpr size_t header = magic.size() + 4;
    if (file.size() < header || file.substr(0, magic.size()) != magic) return false;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | uint8_t(file[magic.size() + size_t(i)]);
    std::string_view block = file.substr(header);
    if (block.empty() || size > maxSize || size > uint32_t(INT_MAX) || block.size() > size_t(INT_MAX))
        return false;
    // The header's size is exact; a block that holds anything else is damaged.
    auto length = decodedLength(block, size);
    if (!length || *length != size) return false;
    plain.resize(size);
    int written = LZ4_decompress_safe(block.data(), plain.data(), int(block.size()), int(size));
    return written >= 0 && uint32_t(written) == size;
}

}  // namespace quorvel::platform::browser
