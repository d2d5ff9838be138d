#include <gtest/gtest.h>

#include "base/failure.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_secret_store.h"
#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/cipher_error.h"
#include "vault/seal.h"
#include "vault/vault_key.h"

namespace quorvel {
namespace {

using namespace std::string_literals;
using testing::FakeSecretStore;

class Vault : public ::testing::Test {
protected:
    Vault() : store(std::make_shared<FakeSecretStore>()), scope({.secrets = store}) {}

    void storeKey(platform::SecureBytes key) { store->items.push_back({kServiceName, "key", std::move(key)}); }
    // The printed form of what `action` throws, or nothing.
    template <typename Action>
    std::optional<std::string> errorOf(Action action) {
        try {
            action();
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::nullopt;
    }

    std::shared_ptr<FakeSecretStore> store;
    testing::ScopedPlatform scope;
};

TEST_F(Vault, FirstRunStoresThirtyTwoBytesAndTheNextRunGetsThem) {
    auto first = vaultKey();
    ASSERT_EQ(store->items.size(), 1u);
    EXPECT_EQ(store->items[0].service, "com.quorvel.vault");
    EXPECT_EQ(store->items[0].account, "key");
    EXPECT_EQ(store->items[0].data.size(), 32u);
    EXPECT_EQ(first, store->items[0].data);
    EXPECT_EQ(vaultKey(), first);
    EXPECT_EQ(store->adds, 1);
}

TEST_F(Vault, AnExistingItemIsUsedAndNothingIsAdded) {
    platform::SecureBytes key(32, 0x5A);
    key[0] = 0;  // a NUL must not cut the key short
    storeKey(key);
    EXPECT_EQ(vaultKey(), key);
    EXPECT_EQ(store->adds, 0);
    EXPECT_EQ(store->items.size(), 1u);
}

TEST_F(Vault, RefusedAddReportsTheStatusInSignedDecimal) {
    for (int32_t status : {-25299, -25291, -25308, -1, 7}) {
        store->addStatus = status;
        EXPECT_EQ(errorOf([] { vaultKey(); }), "keychain " + std::to_string(status));
    }
    EXPECT_TRUE(store->items.empty());
}

TEST_F(Vault, UnreadableExistingItemFailsAsDuplicateAndIsKept) {
    platform::SecureBytes key(32, 1);
    storeKey(key);
    store->lookupStatus = platform::errSecInteractionNotAllowed;
    EXPECT_EQ(errorOf([] { vaultKey(); }), "keychain -25299");
    ASSERT_EQ(store->items.size(), 1u);
    EXPECT_EQ(store->items[0].data, key);
}

TEST_F(Vault, ARivalsKeyStoredWhileThisRunWaitedIsTheKey) {
    platform::SecureBytes rivals(32, 7);
    store->beforeAdd = [&] { storeKey(rivals); };
    EXPECT_EQ(vaultKey(), rivals);
    ASSERT_EQ(store->items.size(), 1u);
    EXPECT_EQ(store->items[0].data, rivals);
}

TEST_F(Vault, ARivalsKeyThatCannotBeReadFailsAsDuplicate) {
    platform::SecureBytes rivals(32, 7);
    store->beforeAdd = [&] {
        storeKey(rivals);
        store->lookupStatus = platform::errSecInteractionNotAllowed;
    };
    EXPECT_EQ(errorOf([] { vaultKey(); }), "keychain -25299");
    ASSERT_EQ(store->items.size(), 1u);
}

TEST_F(Vault, ProtectedBytesOpenAgainToTheirCanonicalText) {
    std::string box = sealedText(true, "aGVsbG8=\n");
    EXPECT_EQ(decodeBase64(box)->size(), 5u + 28u);
    EXPECT_EQ(sealedText(false, box), "aGVsbG8=");
    // Final bits that are not zero: the bytes survive, the text is canonical.
    EXPECT_EQ(sealedText(false, sealedText(true, "Zh==")), "Zg==");
}

TEST_F(Vault, EmptyInputSealsToFortyCharactersAndOpensToNothing) {
    std::string box = sealedText(true, "");
    EXPECT_EQ(box.size(), 40u);
    EXPECT_EQ(sealedText(false, box), "");
}

TEST_F(Vault, IllFormedUTF8IsRefusedByProtectAndTooShortForUnprotect) {
    // Sealing nothing in place of the owner's bytes would lose them.
    for (const std::string& input : std::vector<std::string>{"aGVsbG8=\xFF", "\xC0\xAF", "\xED\xA0\x80" "aGVsbG8="}) {
        EXPECT_EQ(errorOf([&] { sealedText(true, input); }), "stdin is not base64");
        EXPECT_EQ(errorOf([&] { sealedText(false, input); }), "incorrectParameterSize");
    }
    EXPECT_EQ(store->adds, 1);  // unprotect fetched the key; protect never asked for it
}

TEST_F(Vault, InputThatIsNotBase64NeverReachesTheStore) {
    for (const std::string& input : std::vector<std::string>{"aGVs\nbG8=", "aGVsbG8", "aGVs bG8=", "aGVsbG8=\0"s}) {
        EXPECT_EQ(errorOf([&] { sealedText(true, input); }), "stdin is not base64");
        EXPECT_EQ(errorOf([&] { sealedText(false, input); }), "stdin is not base64");
    }
    EXPECT_EQ(store->lookups, 0);
    EXPECT_EQ(store->adds, 0);
}

TEST_F(Vault, InputSurroundedByWhiteSpaceOfEveryLengthRoundTrips) {
    // The bytes are decoded and sealed where they lie: every offset and
    // length around the point where the box outgrows its text must hold.
    for (size_t size : {0, 1, 2, 3, 60, 83, 84, 85, 200}) {
        for (const std::string& blank : {""s, " "s, "\n\n\n"s, "\xE3\x80\x80"s}) {
            platform::SecureBytes bytes(size);
            for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 1);
            std::string text = encodeBase64(bytes);
            std::string box = sealedText(true, blank + text + blank);
            EXPECT_EQ(box.size(), (size + 28 + 2) / 3 * 4);
            EXPECT_EQ(sealedText(false, blank + box + blank), text) << size << " bytes";
        }
    }
}

TEST_F(Vault, AlteredBoxFailsAuthentication) {
    auto box = *decodeBase64(sealedText(true, "aGVsbG8="));
    box[20] ^= 0x01;
    EXPECT_EQ(errorOf([&] { sealedText(false, encodeBase64(box)); }), "authenticationFailure");
}

TEST_F(Vault, BoxSealedUnderAnotherKeyFailsAuthentication) {
    std::string box = sealedText(true, "aGVsbG8=");
    store->items[0].data[31] ^= 0x80;
    EXPECT_EQ(errorOf([&] { sealedText(false, box); }), "authenticationFailure");
}

TEST_F(Vault, StoredKeyOfTwentyBytesIsTheWrongSize) {
    storeKey(platform::SecureBytes(20, 3));
    EXPECT_EQ(errorOf([] { sealedText(true, "aGVsbG8="); }), "incorrectKeySize");
    EXPECT_EQ(errorOf([] { sealedText(false, std::string(40, 'A')); }), "incorrectKeySize");
}

TEST_F(Vault, StoredKeysOfSixteenAndTwentyFourBytesWork) {
    for (size_t size : {16u, 24u}) {
        store->items.clear();
        storeKey(platform::SecureBytes(size, 9));
        EXPECT_EQ(sealedText(false, sealedText(true, "AAECAw==")), "AAECAw==") << size;
    }
}

}  // namespace
}  // namespace quorvel
