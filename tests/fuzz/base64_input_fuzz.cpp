// Standard input of -protect/-unprotect: UTF-8 check, trimming and strict
// base64, in place and copied. Decoded bytes must encode back to the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vault/base64.h"
#include "vault/input_text.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view text = inputText(input);
    if (!isWellFormedUTF8(input) && !text.empty()) std::abort();
    if (isWellFormedUTF8(input) && !isWellFormedUTF8(text)) std::abort();

    auto decoded = decodeBase64(text);
    platform::SecureBytes inPlace(text.begin(), text.end());
    auto inPlaceSize = decodeBase64InPlace(inPlace.data(), inPlace.size());
    if (decoded.has_value() != inPlaceSize.has_value()) std::abort();
    if (!decoded) return 0;
    if (*inPlaceSize != decoded->size() ||
        !std::equal(decoded->begin(), decoded->end(), inPlace.begin()))
        std::abort();
    // Strict base64 may differ from the canonical text only in the unused
    // low bits of its last digit; the canonical text decodes to the same bytes.
    std::string canonical = encodeBase64(*decoded);
    if (canonical.size() != text.size()) std::abort();
    auto again = decodeBase64(canonical);
    if (!again || *again != *decoded) std::abort();
    return 0;
}
