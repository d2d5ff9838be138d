#include <gtest/gtest.h>

#include "unit/vectors.h"
#include "vault/base64.h"

namespace quorvel {
using namespace std::string_literals;

namespace {

using testing::fromHex;
using testing::vectorFile;

std::string text(const platform::SecureBytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64, Rfc4648VectorsDecodeAndEncode) {
    for (const auto& entry : vectorFile().at("rfc4648_base64")) {
        std::string encoded = entry.at("b64");
        auto expected = fromHex(entry.at("pt"));
        auto decoded = decodeBase64(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, expected) << encoded;
        EXPECT_EQ(encodeBase64(expected), encoded);
    }
}

TEST(Base64, DecodingInPlaceGivesTheSameBytesAtTheTextsStart) {
    for (const auto& entry : vectorFile().at("rfc4648_base64")) {
        std::string encoded = entry.at("b64");
        platform::SecureBytes text(encoded.begin(), encoded.end());
        auto size = decodeBase64InPlace(text.data(), text.size());
        ASSERT_TRUE(size) << encoded;
        text.resize(*size);
        EXPECT_EQ(text, fromHex(entry.at("pt"))) << encoded;
    }
    std::string refused = "Zm9v\nYmFy";
    platform::SecureBytes text(refused.begin(), refused.end());
    EXPECT_FALSE(decodeBase64InPlace(text.data(), text.size()));
}

TEST(Base64, RefusesEveryNonStrictText) {
    for (const auto& entry : vectorFile().at("base64_must_reject")) {
        std::string encoded = entry;
        EXPECT_FALSE(decodeBase64(encoded)) << '"' << encoded << '"';
    }
}

TEST(Base64, RefusesBlanksAndForeignCharactersAnywhere) {
    for (const std::string& encoded : std::vector<std::string>{" Zm9v", "Zm9v ", "Zm\r9v", "Zm9v\t", "Zm9\0"s, "Zm9\xC3\xA9", "Zm.v", "Zg=\n",
                                "Zg=a", "Z=g=", "===="})
        EXPECT_FALSE(decodeBase64(encoded)) << '"' << encoded << '"';
}

TEST(Base64, AcceptsNonZeroFinalBitsByIgnoringThem) {
    auto accepted = vectorFile().at("base64_accepted_noncanonical");
    ASSERT_EQ(accepted.size(), 2u);
    ASSERT_TRUE(decodeBase64(accepted[0].get<std::string>()) && decodeBase64(accepted[1].get<std::string>()));
    EXPECT_EQ(text(*decodeBase64(accepted[0].get<std::string>())), "f");
    EXPECT_EQ(text(*decodeBase64(accepted[1].get<std::string>())), "fo");
}

TEST(Base64, EveryBoxOfTheCipherVectorsRoundTrips) {
    for (const char* group : {"wycheproof", "cavp_encrypt", "cavp_decrypt", "wycheproof_128_192"}) {
        for (const auto& entry : vectorFile().at(group)) {
            std::string box = entry.at("box");
            auto bytes = decodeBase64(box);
            ASSERT_TRUE(bytes) << box;
            EXPECT_EQ(bytes->size(), entry.at("iv").get<std::string>().size() / 2 +
                                         entry.at("ct").get<std::string>().size() / 2 +
                                         entry.at("tag").get<std::string>().size() / 2);
            EXPECT_EQ(encodeBase64(*bytes), box);
        }
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    platform::SecureBytes bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(uint8_t(255 - i));
    for (size_t size = 0; size <= bytes.size(); size += 37) {
        platform::SecureBytes part(bytes.begin(), bytes.begin() + long(size));
        std::string encoded = encodeBase64(part);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(decodeBase64(encoded), part);
    }
}

}  // namespace
}  // namespace quorvel
