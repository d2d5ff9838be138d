#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "activity/json.h"

namespace quorvel {
namespace {

struct JsonCase {
    const char* what;
    std::string input;
    std::string literal;
    std::string parsed;  // what a JSON parser reads back
};

class Json : public ::testing::TestWithParam<JsonCase> {};

TEST_P(Json, WritesTheExactLiteralThatParsesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(json(c.input), c.literal);
    EXPECT_EQ(nlohmann::json::parse(json(c.input)).get<std::string>(), c.parsed);
}

const std::string fffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Table, Json,
    ::testing::Values(
        JsonCase{"empty", "", "\"\"", ""},
        JsonCase{"letters", "abc", "\"abc\"", "abc"},
        JsonCase{"quoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
        JsonCase{"lineFeedIsLongForm", "\n", "\"\\u000a\"", "\n"},
        JsonCase{"tabIsLongForm", "\t", "\"\\u0009\"", "\t"},
        JsonCase{"shortEscapesNeverUsed", "\r\b\f", "\"\\u000d\\u0008\\u000c\"", "\r\b\f"},
        JsonCase{"nulDoesNotEndTheText", std::string("a\0b", 3), "\"a\\u0000b\"", std::string("a\0b", 3)},
        JsonCase{"unitSeparatorLowerHex", "\x1f", "\"\\u001f\"", "\x1f"},
        JsonCase{"spaceAndDeleteCopied", " \x7f", "\" \x7f\"", " \x7f"},
        JsonCase{"solidusCopied", "a/b", "\"a/b\"", "a/b"},
        JsonCase{"twoByte", "\xC3\xA9", "\"\xC3\xA9\"", "\xC3\xA9"},
        JsonCase{"threeByte", "\xE2\x82\xAC", "\"\xE2\x82\xAC\"", "\xE2\x82\xAC"},
        JsonCase{"fourByteNotSplit", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
        JsonCase{"lineAndParagraphSeparators", "\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\"",
                 "\xE2\x80\xA8\xE2\x80\xA9"},
        JsonCase{"strayByteRepaired", "a\xFFz", "\"a" + fffd + "z\"", "a" + fffd + "z"},
        JsonCase{"encodedSurrogateRepaired", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\"", fffd + fffd + fffd},
        JsonCase{"truncatedSequenceThenQuote", "\xE2\x82\"", "\"" + fffd + fffd + "\\\"\"", fffd + fffd + "\""},
        JsonCase{"overlongSlashRepairedNotEscaped", "\xC0\xAF", "\"" + fffd + fffd + "\"", fffd + fffd}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quorvel
