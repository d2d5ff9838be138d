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

// One case per group of the vector file; each checks every vector in it.
class PublicVectors : public ::testing::TestWithParam<std::string> {
protected:
    std::vector<GcmVector> vectors() const { return testing::gcmVectors({GetParam()}); }
};

TEST_P(PublicVectors, EveryValidBoxOpensToItsPlaintext) {
    for (const auto& vector : testing::validOnly(vectors())) {
        SCOPED_TRACE(vector.id);
        auto box = decodeBase64(vector.box);
        ASSERT_TRUE(box);
        auto plaintext = openBox(vector.key, *box);
        EXPECT_EQ(plaintext, vector.plaintext);
        EXPECT_EQ(encodeBase64(plaintext), vector.plaintextBase64);
    }
}

TEST_P(PublicVectors, EveryInvalidBoxFailsAuthenticationAndYieldsNoBytes) {
    for (const auto& vector : vectors()) {
        if (vector.valid) continue;
        SCOPED_TRACE(vector.id);
        auto box = decodeBase64(vector.box);
        ASSERT_TRUE(box);
        platform::SecureBytes plaintext;
        EXPECT_EQ(cipherErrorOf([&] { plaintext = openBox(vector.key, *box); }), Kind::authenticationFailure);
        EXPECT_TRUE(plaintext.empty());
    }
}

TEST_P(PublicVectors, SealingUnderTheVectorsNonceGivesItsBox) {
    for (const auto& vector : testing::validOnly(vectors())) {
        SCOPED_TRACE(vector.id);
        EXPECT_EQ(encodeBase64(sealBox(vector.key, vector.iv.data(), vector.plaintext)), vector.box);
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, PublicVectors,
                         ::testing::Values("wycheproof", "cavp_encrypt", "cavp_decrypt", "wycheproof_128_192"),
    [](const auto& info) { return info.param; });

// Guards against a truncated copy of the file, which would test less.
TEST(Cipher, VectorFileHoldsEveryVectorItCounts) {
    const auto& counts = testing::vectorFile().at("counts");
    for (const char* group : {"wycheproof", "cavp_encrypt", "cavp_decrypt", "wycheproof_128_192"}) {
        auto vectors = testing::gcmVectors({group});
        EXPECT_EQ(vectors.size(), counts.at(group).get<size_t>()) << group;
        EXPECT_EQ(vectors.size() - testing::validOnly(vectors).size(),
                  counts.at(std::string(group) + "_invalid").get<size_t>())
            << group;
    }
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
