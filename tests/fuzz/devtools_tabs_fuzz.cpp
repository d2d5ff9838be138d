// The DevTools endpoint's /json/list answer: any text is a list of page
// titles in well-formed UTF-8, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vault/input_text.h"
#include "platform/browser/devtools_tabs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reply(reinterpret_cast<const char*>(data), size);
    auto titles = quorvel::platform::browser::pageTitles(reply);
    if (!titles) return 0;
    for (const auto& title : *titles)
        if (!quorvel::isWellFormedUTF8(title)) std::abort();
    return 0;
}
