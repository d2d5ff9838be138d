// JSON string literals of the activity document: every text gives one
// literal that a JSON parser reads back as the repaired UTF-8 of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "activity/json.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string literal = quorvel::json(text);
    auto parsed = nlohmann::json::parse(literal, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_string()) std::abort();
    if (parsed.get<std::string>() != quorvel::repairedUTF8(text)) std::abort();
    for (char c : literal)
        if (uint8_t(c) < 0x20) std::abort();  // one line per document
    return 0;
}
