// The command line: option matching over arbitrary arguments (NUL-separated
// in the input) and the integer values of -Owner and -EveryMs.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "cli/options.h"
#include "base/text.h"

using namespace quorvel;

namespace {

// The whole-text rule, said another way: optional sign, ASCII digits only.
template <typename T>
std::optional<T> reference(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        std::string_view digits = text.substr(1);
        if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
    }
    std::string body(text[0] == '+' ? text.substr(1) : text);
    T value{};
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> given{"quorvel-audio"};
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        given.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    givenArgs = given;
    args.clear();
    for (const auto& argument : givenArgs) args.push_back(lowercased(argument));
    for (const char* option : {"-list", "-devices", "-protect", "-unprotect", "-watch"}) present(option);
    for (const char* option : {"-Capture", "-Owner", "-EveryMs"}) {
        auto value = arg(option);
        if (!value) continue;
        auto v32 = parseInt32(*value);
        auto v64 = parseInt64(*value);
        if (value->empty()) {
            if (v32 || v64) std::abort();
            continue;
        }
        if (v32 != reference<int32_t>(*value) || v64 != reference<int64_t>(*value)) std::abort();
    }
    return 0;
}
