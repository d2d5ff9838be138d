#include "base/clean.h"

#include <algorithm>

namespace quorvel {

std::string clean(std::string_view text) {
    std::string cleaned(text);
    std::replace(cleaned.begin(), cleaned.end(), '\t', ' ');
    std::replace(cleaned.begin(), cleaned.end(), '\n', ' ');
    return cleaned;
}

}  // namespace quorvel
