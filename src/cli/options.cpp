#include "cli/options.h"

#include <algorithm>

#include "base/globals.h"
#include "base/text.h"

namespace quorvel {

bool present(std::string_view option) { return std::find(args.begin(), args.end(), option) != args.end(); }

std::optional<std::string> arg(std::string_view option) {
    std::string wanted = lowercased(option);
    auto found = std::find(args.begin(), args.end(), wanted);
    if (found == args.end()) return std::nullopt;
    size_t next = size_t(found - args.begin()) + 1;
    if (next >= args.size() || next >= givenArgs.size()) return std::nullopt;
    return givenArgs[next];
}

}  // namespace quorvel
