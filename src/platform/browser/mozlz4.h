// Firefox's compressed JSON files (.jsonlz4): the magic "mozLz40\0", the
// uncompressed size as 4 little-endian bytes, then one LZ4 block.
#pragma once

#include <optional>
#include <string>

namespace quorvel::platform::browser {

// The uncompressed bytes; nothing for another format, a corrupt block, or a
// declared size above `maxSize`.
std::optional<std::string> decodeMozLz4(const std::string& file, size_t maxSize);

}  // namespace quorvel::platform::browser
