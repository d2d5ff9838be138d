#include <gtest/gtest.h>

#include "unit/vectors.h"
#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/cipher_error.h"

namespace quorvel {
namespace {

using testing::GcmVector;
using Kind = CipherError::Kind;

// Runs `action`, which must throw a CipherError; returns its kind.
template <typename Action>
std::optional<Kind> cipherErrorOf(Action action) {
    try {
        action();
    } catch (const CipherError& error) {
        return error.kind();
    }
    return std::nullopt;
}

class PublicVector : public ::testing::TestWithParam<GcmVector> {};

TEST_P(PublicVector, OpensToItsPlaintextOrFailsAuthentication) {
    const auto& vector = GetParam();
    auto box = decodeBase64(vector.box);
    ASSERT_TRUE(box);
    if (vector.valid) {
        auto plaintext = openBox(vector.key, *box);
        EXPECT_EQ(plaintext, vector.plaintext);
        EXPECT_EQ(encodeBase64(plaintext), vector.plaintextBase64);
    } else {
        platform::SecureBytes plaintext;
        EXPECT_EQ(cipherErrorOf([&] { plaintext = openBox(vector.key, *box); }), Kind::authenticationFailure);
        EXPECT_TRUE(plaintext.empty());
    }
}

class ValidVector : public ::testing::TestWithParam<GcmVector> {};

TEST_P(ValidVector, SealingUnderItsNonceGivesItsBox) {
    const auto& vector = GetParam();
    EXPECT_EQ(encodeBase64(sealBox(vector.key, vector.iv.data(), vector.plaintext)), vector.box);
}

std::string vectorName(const ::testing::TestParamInfo<GcmVector>& info) { return testing::caseName(info.param.id); }

INSTANTIATE_TEST_SUITE_P(Aes256, PublicVector,
                         ::testing::ValuesIn(testing::gcmVectors({"wycheproof", "cavp_encrypt", "cavp_decrypt"})),
                         vectorName);
// Ids repeat across the two files' groups: the key size keeps names apart.
INSTANTIATE_TEST_SUITE_P(Aes128And192, PublicVector, ::testing::ValuesIn(testing::gcmVectors({"wycheproof_128_192"})),
                         [](const auto& info) {
                             return testing::caseName(info.param.id) + "_k" + std::to_string(info.param.key.size());
                         });
INSTANTIATE_TEST_SUITE_P(AllKeySizes, ValidVector,
                         ::testing::ValuesIn(testing::validOnly(
                             testing::gcmVectors({"wycheproof", "cavp_encrypt", "cavp_decrypt", "wycheproof_128_192"}))),
                         [](const auto& info) {
                             return testing::caseName(info.param.id) + "_k" + std::to_string(info.param.key.size());
                         });

TEST(Cipher, CountsOfTheVectorFileMatchItsOwnTally) {
    const auto& counts = testing::vectorFile().at("counts");
    EXPECT_EQ(testing::gcmVectors({"wycheproof"}).size(), counts.at("wycheproof").get<size_t>());
    EXPECT_EQ(testing::gcmVectors({"cavp_decrypt"}).size(), counts.at("cavp_decrypt").get<size_t>());
    EXPECT_EQ(testing::gcmVectors({"wycheproof_128_192"}).size(), counts.at("wycheproof_128_192").get<size_t>());
}

platform::SecureBytes keyOf(size_t size) {
    platform::SecureBytes key(size);
    for (size_t i = 0; i < size; ++i) key[i] = uint8_t(i * 7 + 1);
    return key;
}

TEST(Cipher, FreshNonceEverySealAndBothOpen) {
    auto key = keyOf(32);
    platform::SecureBytes plaintext{'s', 'e', 'c', 'r', 'e', 't'};
    auto first = sealBox(key, plaintext);
    auto second = sealBox(key, plaintext);
    EXPECT_EQ(first.size(), plaintext.size() + 28);
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + kNonceSize, second.begin()));
    EXPECT_EQ(openBox(key, first), plaintext);
    EXPECT_EQ(openBox(key, second), plaintext);
}

TEST(Cipher, EveryFlippedBitFailsAuthentication) {
    auto key = keyOf(32);
    auto box = sealBox(key, platform::SecureBytes{1, 2, 3});
    for (size_t bit = 0; bit < box.size() * 8; ++bit) {
        auto altered = box;
        altered[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_EQ(cipherErrorOf([&] { openBox(key, altered); }), Kind::authenticationFailure) << bit;
    }
}

TEST(Cipher, BoxesShorterThanNonceAndTagAreTheWrongSize) {
    for (size_t size = 0; size < kNonceSize + kTagSize; ++size) {
        std::vector<uint8_t> box(size);
        EXPECT_EQ(cipherErrorOf([&] { openBox(keyOf(32), box); }), Kind::incorrectParameterSize) << size;
    }
}

TEST(Cipher, KeysAesCannotUseAreRefused) {
    for (size_t size : {0, 1, 15, 17, 20, 31, 33, 64}) {
        auto key = keyOf(size);
        EXPECT_EQ(cipherErrorOf([&] { sealBox(key, platform::SecureBytes{}); }), Kind::incorrectKeySize) << size;
        std::vector<uint8_t> box(40);
        EXPECT_EQ(cipherErrorOf([&] { openBox(key, box); }), Kind::incorrectKeySize) << size;
    }
}

}  // namespace
}  // namespace quorvel
