// Firefox's compressed JSON files (.jsonlz4): the magic "mozLz40\0", the
// uncompressed size as 4 little-endian bytes, then one LZ4 block.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform::browser {

// The uncompressed bytes; nothing for another format, a corrupt block, a
// block whose content differs from the declared size, or content above
// `maxSize`. The buffer is sized by what the block really holds, never by the
// header alone, so a short file cannot make it large.
std::optional<std::string> decodeMozLz4(std::string_view file, size_t maxSize);
// The same into `plain`, whose capacity is kept: a reader of a file rewritten
// again and again decodes each version into the one buffer. False (and
// `plain` left unspecified) where the above gives nothing.
bool decodeMozLz4Into(std::string_view file, size_t maxSize, std::string& plain);

}  // namespace quorvel::platform::browser
