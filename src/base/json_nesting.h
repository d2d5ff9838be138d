// A cheap look at how deeply a JSON text nests, taken before it is parsed:
// parsing and destroying an absurdly deep document from a peer costs stack
// and time for nothing.
#pragma once

#include <string_view>

namespace quorvel {

// True when no array or object in `text` lies more than `limit` levels deep.
// Brackets inside strings (escapes included) do not count; the text need not
// be valid JSON.
bool jsonNestedAtMost(std::string_view text, int limit);

}  // namespace quorvel
