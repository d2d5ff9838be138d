#include <gtest/gtest.h>

#include "platform/audio_properties.h"

namespace quorvel::platform {
namespace {

struct CodeCase {
    const char* name;
    FourCharCode code;
    const char* text;
};

class FourCCText : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FourCCText, ShowsPrintableCodesQuotedAndOthersAsNumbers) {
    EXPECT_EQ(fourCCText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FourCCText,
    ::testing::Values(CodeCase{"Devices", kAudioHardwarePropertyDevices, "'dev#'"},
                      CodeCase{"TrailingSpace", kAudioHardwarePropertyDefaultInputDevice, "'dIn '"},
                      CodeCase{"Zero", 0, "0"},
                      CodeCase{"ControlByte", 0x676C6F0A, "1735159562"},
                      CodeCase{"HighByte", 0xE76C6F62, "3882643298"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioProperties, CodesAreTheirFourCharactersMostSignificantFirst) {
    EXPECT_EQ(kAudioObjectPropertyScopeGlobal, 0x676C6F62u);
    EXPECT_EQ(kAudioObjectPropertyElementMain, 0u);
}

}  // namespace
}  // namespace quorvel::platform
