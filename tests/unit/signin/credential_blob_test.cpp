// The stored form of the credential secret, which every backend shares: UTF-16LE, at most 2,560
// bytes, and the decoding failures.

#include "platform/credentials/credential_store.h"

#include "shared-signin/src/shared_record.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(VaultSecret, IsUtf16LittleEndianWithoutATerminator) {
    auto blob = encode_vault_secret("a\xc3\xa9\xf0\x9f\x98\x80");  // a, e acute, an emoji
    ASSERT_TRUE(blob);
    // Two bytes for a, two for U+00E9 and a surrogate pair for the emoji, D83D DE00, with the low
    // byte first in each unit. The length of 8 is given because the blob contains NUL bytes.
    EXPECT_EQ(*blob, std::string("a\0\xe9\0\x3d\xd8\x00\xde", 8));
    auto text = decode_vault_secret(*blob);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "a\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(VaultSecret, TheLimitCountsUtf16Bytes) {
    EXPECT_EQ(kVaultSecretMaxBytes, 2560u);
    // An ASCII letter takes two bytes in UTF-16, so 1,280 letters fill the 2,560 bytes and one
    // more makes 2,562.
    EXPECT_TRUE(encode_vault_secret(std::string(1280, 'x')));
    auto too_long = encode_vault_secret(std::string(1281, 'x'));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().kind, VaultFailureKind::TooLong);
    // 640 characters outside the BMP take two UTF-16 units each: exactly at the limit.
    std::string astral;
    // Four bytes each, so 640 of them also make 2,560.
    for (int i = 0; i < 640; ++i) {
        astral += "\xf0\x9f\x98\x80";
    }
    EXPECT_TRUE(encode_vault_secret(astral));
    EXPECT_FALSE(encode_vault_secret(astral + "x"));
}

TEST(VaultSecret, ARecordWithA64ByteUserIdFitsATokenOf1150ButNot1151) {
    for (std::size_t length : {1150u, 1151u}) {
        SCOPED_TRACE(length);
        // The JSON has 53 bytes of fixed text, 64 of user id, 1,150 of token and 13 of time stamp:
        // 1,280 ASCII characters, or 2,560 bytes once encoded. One more token byte exceeds the
        // limit.
        auto record = signin::new_shared_record(std::string(64, 'u'), std::string(length, 't'));
        ASSERT_TRUE(record);  // the record itself is valid either way
        // The sum above holds for a stamp of 13 digits, so a clock that gives another length fails
        // here and not as a puzzling size.
        ASSERT_EQ(std::to_string(record->updated_at()).size(), 13u);
        auto blob = encode_vault_secret(signin::shared_record_to_json(*record));
        if (length == 1150) {
            ASSERT_TRUE(blob);
            EXPECT_EQ(blob->size(), 2560u);
        } else {
            ASSERT_FALSE(blob);
            EXPECT_EQ(blob.error().kind, VaultFailureKind::TooLong);
        }
    }
}

TEST(VaultSecret, BlobsThatAreNotUtf16AreEncodingFailures) {
    // Covers blobs that do not divide into two-byte units and surrogates that lack their partner.
    // Nothing is replaced or cut off to save the rest; decoding fails as a whole.
    struct Case {
        std::string name;
        std::string blob;
    } cases[] = {
        {"odd length", std::string("{\0a", 3)},
        {"one byte", "x"},
        {"lone high surrogate at the end", std::string("a\0\x3d\xd8", 4)},
        {"high surrogate before a letter", std::string("\x3d\xd8"
                                                       "a\0",
                                                       4)},
        {"lone low surrogate", std::string("\x00\xde", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = decode_vault_secret(c.blob);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().kind, VaultFailureKind::Encoding);
        EXPECT_FALSE(vault_error_text(text.error()).empty());
    }
    // An empty blob is valid and gives an empty text, not a failure.
    auto empty = decode_vault_secret("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "");
}

TEST(VaultSecret, ATextThatIsNotUtf8IsRefusedBeforeWriting) {
    auto blob = encode_vault_secret("\xff");
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error().kind, VaultFailureKind::Encoding);
}

TEST(VaultCredential, NamesTheTargetUserDotService) {
    // The service comes first in the call but last in the target. An empty service or a user that
    // is not UTF-8 gives no credential.
    auto credential = vault_new_credential("io.kelvo.desktop.signin", "shared");
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->target(), "shared.io.kelvo.desktop.signin");
    EXPECT_FALSE(vault_new_credential("", "shared"));
    EXPECT_FALSE(vault_new_credential("svc", "\xff"));
}

}  // namespace
}  // namespace kelvo::platform
