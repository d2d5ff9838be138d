#include <gtest/gtest.h>

#include "base/globals.h"
#include "cli/options.h"
#include "base/text.h"
#include "support/test_names.h"

namespace quorvel {
namespace {

void setArguments(std::vector<std::string> given) {
    givenArgs = given;
    args.clear();
    for (const auto& a : given) args.push_back(lowercased(a));
}

TEST(OptionMatching, WholeArgumentInAnyLetterCase) {
    setArguments({"agent", "-LIST", "--devices", "-watch=1", "-Protect"});
    EXPECT_TRUE(present("-list"));
    EXPECT_TRUE(present("-protect"));
    EXPECT_FALSE(present("-devices"));
    EXPECT_FALSE(present("-watch"));
}

TEST(OptionMatching, ValueKeepsItsLetterCase) {
    setArguments({"agent", "-capture", "MIC"});
    EXPECT_EQ(arg("-Capture"), "MIC");
}

TEST(OptionMatching, OptionAsLastArgumentHasNoValue) {
    setArguments({"agent", "-watch", "-Capture"});
    EXPECT_EQ(arg("-Capture"), std::nullopt);
    EXPECT_EQ(arg("-Owner"), std::nullopt);
}

TEST(OptionMatching, ValueThatEqualsAFlagTurnsItOn) {
    setArguments({"agent", "-Capture", "-list"});
    EXPECT_EQ(arg("-Capture"), "-list");
    EXPECT_TRUE(present("-list"));
}

TEST(OptionMatching, FirstOccurrenceGivesTheValue) {
    setArguments({"agent", "-Owner", "12", "-owner", "13"});
    EXPECT_EQ(arg("-Owner"), "12");
}

TEST(OptionMatching, LowerCasingIsUnicodeNotAsciiOnly) {
    EXPECT_EQ(lowercased("-ÉVÉNEMENT"), "-événement");
    EXPECT_EQ(lowercased("ΑΒΓ"), "αβγ");
    EXPECT_EQ(lowercased("Com.Google.Chrome"), "com.google.chrome");
}

struct IntegerCase {
    const char* text;
    std::optional<int64_t> as32;
    std::optional<int64_t> as64;
};

class IntegerParse : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerParse, FollowsTheWholeTextRule) {
    const auto& c = GetParam();
    auto v32 = parseInt32(c.text);
    auto v64 = parseInt64(c.text);
    EXPECT_EQ(v32 ? std::optional<int64_t>(*v32) : std::nullopt, c.as32) << c.text;
    EXPECT_EQ(v64, c.as64) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntegerParse,
    ::testing::Values(IntegerCase{"abc", {}, {}}, IntegerCase{"12x", {}, {}}, IntegerCase{"", {}, {}},
                      IntegerCase{"+42", 42, 42}, IntegerCase{"-7", -7, -7}, IntegerCase{"007", 7, 7},
                      IntegerCase{"2.5", {}, {}}, IntegerCase{" 250", {}, {}}, IntegerCase{"250 ", {}, {}},
                      IntegerCase{"0", 0, 0}, IntegerCase{"+", {}, {}}, IntegerCase{"-", {}, {}},
                      IntegerCase{"2147483647", 2147483647, 2147483647},
                      IntegerCase{"2147483648", {}, 2147483648LL},
                      IntegerCase{"-2147483648", -2147483648LL, -2147483648LL},
                      IntegerCase{"-2147483649", {}, -2147483649LL},
                      IntegerCase{"9223372036854775807", {}, INT64_MAX},
                      IntegerCase{"9223372036854775808", {}, {}}, IntegerCase{"+-1", {}, {}},
                      IntegerCase{"١٢", {}, {}}),
    [](const auto& info) { return testing::caseName(info.index, info.param.text); });

struct UnsignedCase {
    const char* text;
    std::optional<uint64_t> as32;
    std::optional<uint64_t> as64;
};

class UnsignedIntegerParse : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(UnsignedIntegerParse, FollowsTheWholeTextRuleWithoutAMinus) {
    const auto& c = GetParam();
    auto v32 = parseUInt32(c.text);
    EXPECT_EQ(v32 ? std::optional<uint64_t>(*v32) : std::nullopt, c.as32) << c.text;
    EXPECT_EQ(parseUInt64(c.text), c.as64) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnsignedIntegerParse,
    ::testing::Values(UnsignedCase{"0", 0, 0}, UnsignedCase{"+42", 42, 42}, UnsignedCase{"-1", {}, {}},
                      UnsignedCase{"-0", {}, {}}, UnsignedCase{"", {}, {}}, UnsignedCase{"12x", {}, {}},
                      UnsignedCase{" 5", {}, {}}, UnsignedCase{"4294967295", 4294967295u, 4294967295u},
                      UnsignedCase{"4294967296", {}, 4294967296u},
                      UnsignedCase{"18446744073709551615", {}, UINT64_MAX},
                      UnsignedCase{"18446744073709551616", {}, {}}),
    [](const auto& info) { return testing::caseName(info.index, info.param.text); });

TEST(Clean, TabsAndLineFeedsBecomeSpaces) {
    EXPECT_EQ(clean("one\ttwo\nthree"), "one two three");
    EXPECT_EQ(clean("unchanged text"), "unchanged text");
    EXPECT_EQ(clean("a\r\nb"), "a\r b");
}

TEST(Text, RepairKeepsValidTextAndReplacesBadBytes) {
    EXPECT_EQ(repairedUTF8("héllo"), "héllo");
    EXPECT_EQ(repairedUTF8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(repairedUTF8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Text, CanonicalEquivalence) {
    EXPECT_TRUE(canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\xC3\xA9"));
    EXPECT_TRUE(canonicallyEqual("", ""));
}

}  // namespace
}  // namespace quorvel
