#include "base/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

struct NestingCase {
    const char* name;
    std::string text;
    int limit;
    bool within;
};

class JsonNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(JsonNesting, CountsOnlyBracketsOutsideStrings) {
    EXPECT_EQ(jsonNestedAtMost(GetParam().text, GetParam().limit), GetParam().within);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonNesting,
    ::testing::Values(NestingCase{"FlatListAtItsLimit", R"([{"a":1},{"b":[]}])", 3, true},
                      NestingCase{"OneLevelTooDeep", R"([{"b":[[]]}])", 3, false},
                      NestingCase{"BracketsInsideAString", R"(["[[[[{{{{"])", 1, true},
                      NestingCase{"EscapedQuoteKeepsTheString", R"(["\"[[[["])", 1, true},
                      NestingCase{"EscapedBackslashEndsTheString", R"(["\\",[[]]])", 2, false},
                      NestingCase{"UnclosedOpeningsCount", std::string(100, '['), 64, false},
                      NestingCase{"EmptyText", "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
