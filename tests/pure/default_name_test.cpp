// The "default" metadata's values: JSON objects whose whitespace varies.
#include <gtest/gtest.h>

#include "platform/pipewire/default_name.h"

namespace quorvel::testing {
namespace {

struct JsonCase {
    const char* json;
    std::optional<std::string> name;
};

class DefaultNameFromJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(DefaultNameFromJson, ReadsTheNameMember) {
    EXPECT_EQ(platform::pipewire::nameFromJson(GetParam().json), GetParam().name) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Values, DefaultNameFromJson,
    ::testing::Values(JsonCase{R"({"name":"spk"})", "spk"},
                      JsonCase{R"({ "name": "spk" })", "spk"},
                      JsonCase{"{\n\t\"name\" :\n \"alsa_input.usb-Mic\"\n}", "alsa_input.usb-Mic"},
                      JsonCase{R"({"other": 1, "name": "vmic"})", "vmic"},
                      JsonCase{R"({"name": "with \"quote\" and \\ slash"})", "with \"quote\" and \\ slash"},
                      JsonCase{R"({"name": ""})", ""},
                      JsonCase{R"({"nick": "spk"})", std::nullopt},
                      JsonCase{R"({"name": 5})", std::nullopt},
                      JsonCase{R"("spk")", std::nullopt},
                      JsonCase{"", std::nullopt}));

}  // namespace
}  // namespace quorvel::testing
