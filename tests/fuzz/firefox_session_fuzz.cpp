// Firefox's session store (recovery.jsonlz4): any bytes are a mozLz4 file or
// nothing, never more than the size asked for; any plain text survives the
// encode/decode round trip; the session JSON yields only non-empty tab
// titles in well-formed UTF-8, the same ones a JSON library's parse of the
// whole text yields whenever that library takes the text, and a window title
// yields a prefix of itself.
#include <lz4.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/browser/firefox_session.h"
#include "platform/browser/firefox_tabs.h"
#include "platform/browser/mozlz4.h"
#include "base/text.h"
#include "vault/input_text.h"

using namespace quorvel::platform::browser;

namespace {

constexpr size_t kMaxSize = 1u << 20;

// windows[].tabs[] read from the parsed document: the reference the
// streaming reader must agree with.
std::optional<std::vector<std::vector<std::string>>> parsedWindows(const nlohmann::json& session) {
    if (!session.is_object()) return std::nullopt;
    auto windows = session.find("windows");
    if (windows == session.end() || !windows->is_array()) return std::nullopt;
    std::vector<std::vector<std::string>> result;
    for (const auto& window : *windows) {
        if (!window.is_object()) continue;
        auto& titles = result.emplace_back();
        auto tabs = window.find("tabs");
        if (tabs == window.end() || !tabs->is_array()) continue;
        for (const auto& tab : *tabs) {
            if (!tab.is_object()) continue;
            if (auto hidden = tab.find("hidden"); hidden != tab.end() && hidden->is_boolean() && hidden->get<bool>())
                continue;
            auto entries = tab.find("entries");
            if (entries == tab.end() || !entries->is_array() || entries->empty()) continue;
            size_t position = entries->size();
            if (auto index = tab.find("index"); index != tab.end() && index->is_number_integer()) {
                // Non-negative integers are parsed as unsigned, the others as signed.
                bool inRange = index->is_number_unsigned()
                                   ? index->get<uint64_t>() >= 1 && index->get<uint64_t>() <= entries->size()
                                   : index->get<int64_t>() >= 1 && uint64_t(index->get<int64_t>()) <= entries->size();
                if (!inRange) continue;
                position = size_t(index->get<uint64_t>());
            }
            const auto& entry = (*entries)[position - 1];
            if (!entry.is_object()) continue;
            auto title = entry.find("title");
            if (title == entry.end() || !title->is_string() || title->get_ref<const std::string&>().empty()) continue;
            titles.push_back(quorvel::repairedUTF8(title->get<std::string>()));
        }
    }
    return result;
}

void checkSession(const std::string& json) {
    auto windows = sessionWindows(json);
    if (windows)
        for (const auto& window : *windows)
            for (const auto& title : window.tabs)
                if (title.empty() || !quorvel::isWellFormedUTF8(title)) std::abort();
    // The library reads a NUL byte as the end of the text; the reader does not.
    if (json.find('\0') != std::string::npos) return;
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) return;
    auto expected = parsedWindows(document);
    std::optional<std::vector<std::vector<std::string>>> got;
    if (windows) {
        got.emplace();
        for (const auto& window : *windows) got->push_back(window.tabs);
    }
    if (got != expected) std::abort();
}

std::string encoded(const std::string& plain) {
    std::string file("mozLz40\0", 8);
    for (int i = 0; i < 4; ++i) file.push_back(char((plain.size() >> (8 * i)) & 0xff));
    std::string block(size_t(LZ4_compressBound(int(plain.size()))), '\0');
    int written = LZ4_compress_default(plain.data(), block.data(), int(plain.size()), int(block.size()));
    if (written <= 0) std::abort();
    return file + block.substr(0, size_t(written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);

    if (auto plain = decodeMozLz4(bytes, kMaxSize)) {
        if (plain->size() > kMaxSize) std::abort();
        checkSession(*plain);
    }
    checkSession(bytes);
    if (bytes.size() > kMaxSize) return 0;

    std::string file = encoded(bytes);
    auto back = decodeMozLz4(file, kMaxSize);
    if (!back || *back != bytes) std::abort();
    // A cut-off block, or a size the block does not fill, is a damaged file.
    if (decodeMozLz4(file.substr(0, file.size() - 1), kMaxSize)) std::abort();
    if (!bytes.empty() && decodeMozLz4(file, bytes.size() - 1)) std::abort();

    if (auto live = firefoxWindow(bytes)) {
        if (bytes.compare(0, live->activeTab.size(), live->activeTab) != 0) std::abort();
        firefoxTabs({}, {*live});
    }
    return 0;
}
