// Option matching over the lower-cased arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Option values are parsed and cleaned with these.
#include "base/clean.h"
#include "base/integer_text.h"

namespace quorvel {

bool present(std::string_view option);
// The value that follows `option`, letter case kept.
std::optional<std::string> arg(std::string_view option);

}  // namespace quorvel
