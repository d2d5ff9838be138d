#include "platform/kwin/window_list.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/json_nesting.h"
#include "base/text.h"

namespace quorvel::platform::kwin {
namespace {

std::string text(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? repairedUTF8(found->get<std::string>()) : std::string();
}

bool flag(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

int hexValue(const std::string& text, size_t at) {
    if (at + 4 > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// JSON.stringify escapes a lone UTF-16 surrogate (a title cut in the middle
// of a character) as "\ud800", which no UTF-8 text can hold and the parser
// refuses: one such title would cost the whole list. It becomes U+FFFD.
std::string withLoneSurrogatesReplaced(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i];
            continue;
        }
        int unit = json[i + 1] == 'u' ? hexValue(json, i + 2) : -1;
        if (unit < 0xD800 || unit > 0xDFFF) {  // not a surrogate: copy the escape pair
            out.append(json, i, 2);
            ++i;
            continue;
        }
        bool paired = false;
        if (unit <= 0xDBFF && i + 12 <= json.size() && json.compare(i + 6, 2, "\\u") == 0) {
            int low = hexValue(json, i + 8);
            paired = low >= 0xDC00 && low <= 0xDFFF;
        }
        if (paired) {
            out.append(json, i, 12);
            i += 11;
        } else {
            out += "\\ufffd";
            i += 5;
        }
    }
    return out;
}

// KWin tells windows of one title apart by a suffix on the caption,
// " <2>" and a left-to-right mark; the application's title has none (the X
// server's list shows it without).
std::string withoutNumberSuffix(std::string caption) {
    static const std::string mark = "\u200e";
    if (caption.size() < mark.size() + 4 || caption.compare(caption.size() - mark.size(), mark.size(), mark) != 0)
        return caption;
    size_t close = caption.size() - mark.size() - 1;
    if (caption[close] != '>') return caption;
    size_t digits = close;
    while (digits > 0 && caption[digits - 1] >= '0' && caption[digits - 1] <= '9') --digits;
    if (digits == close || digits < 2 || caption.compare(digits - 2, 2, " <") != 0) return caption;
    caption.resize(digits - 2);
    return caption;
}

}  // namespace

std::optional<std::vector<NativeWindow>> scriptWindows(const std::string& json) {
    // The list is flat: an array of flat objects.
    if (!jsonNestedAtMost(json, 2)) return std::nullopt;
    nlohmann::json list = nlohmann::json::parse(withLoneSurrogatesReplaced(json), nullptr, false);
    if (list.is_discarded() || !list.is_array()) return std::nullopt;
    std::vector<NativeWindow> windows;
    for (const auto& entry : list) {
        if (!entry.is_object() || flag(entry, "minimized") || flag(entry, "special")) continue;
        auto pid = entry.find("pid");
        // QJSEngine sends whole numbers as integers, but a double is still a number.
        if (pid == entry.end() || !pid->is_number()) continue;
        double value = pid->get<double>();
        if (!(value >= 1 && value <= INT32_MAX) || value != double(int64_t(value))) continue;
        NativeWindow window;
        window.ownerPID = int32_t(value);
        window.title = withoutNumberSuffix(text(entry, "caption"));
        window.appId = text(entry, "resourceClass");
        window.xwayland = flag(entry, "x11");
        windows.push_back(std::move(window));
    }
    return windows;
}

}  // namespace quorvel::platform::kwin
