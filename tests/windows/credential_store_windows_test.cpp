// The credential store against the Credential Manager of the system it runs on (Wine's own, in
// the test prefix): the entry's form, the 2,560-byte limit, a missing entry, blobs that are not
// text, and the blob that the shared record is stored as.

#include "platform/credentials/credential_store.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// wincred.h needs the types of windows.h.
#include <wincred.h>

#include <gtest/gtest.h>

#include <memory>
#include <span>

#include "platform/windows_text.h"
#include "shared-signin/src/credential_entry.h"
#include "tests/windows/embedded_test_files.h"
#include "tests/windows/windows_test_support.h"

namespace kelvo::platform {
namespace {

// CredReadW hands out one block that CredFree must release. The names and the blob of the entry
// point into that block, so they may be read only while the owning CredentialPtr lives.
struct CredentialFree {
    void operator()(PCREDENTIALW credential) const { CredFree(credential); }
};
using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialFree>;

// The length is passed explicitly because UTF-16 text is full of zero bytes, at which a plain C
// string would end.
std::string text_of(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Gives each test its own service name, built from the test's name, and deletes that entry before
// and after. A leftover from an interrupted run therefore cannot change the result. raw_entry()
// and write_raw_blob() go straight to the Credential Manager, so that the store's writing and
// reading can each be checked without relying on the other half.
class WindowsVault : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_service = std::string("test.kelvo.") + info->name();
        auto credential = vault_new_credential(m_service, "shared");
        ASSERT_TRUE(credential);
        m_credential.emplace(std::move(*credential));
        (void)vault_delete_secret(*m_credential);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // credential to delete.
        if (m_credential) {
            (void)vault_delete_secret(*m_credential);
        }
    }
    // The credential as the Credential Manager holds it, read past the store's own code.
    CredentialPtr raw_entry() const {
        PCREDENTIALW raw = nullptr;
        const std::wstring target = wide_of("shared." + m_service);
        // Every failure of CredReadW gives null here, not just a missing entry. The target is the
        // user name, a dot and the service, and it must match what the store builds.
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
            return nullptr;
        }
        return CredentialPtr(raw);
    }
    static std::string blob_of(const CREDENTIALW& entry) {
        return std::string(reinterpret_cast<const char*>(entry.CredentialBlob),
                           entry.CredentialBlobSize);
    }
    // Stores any bytes, even an odd number of them. The structure takes writable pointers, hence
    // the blob passed by value and the local copies of both names, which have to outlive the
    // CredWriteW call.
    void write_raw_blob(std::string blob) const {
        std::wstring target = wide_of("shared." + m_service);
        std::wstring user = L"shared";
        CREDENTIALW entry{};
        entry.Type = CRED_TYPE_GENERIC;
        entry.TargetName = target.data();
        entry.CredentialBlobSize = static_cast<DWORD>(blob.size());
        entry.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        entry.Persist = CRED_PERSIST_ENTERPRISE;
        entry.UserName = user.data();
        ASSERT_TRUE(CredWriteW(&entry, 0)) << GetLastError();
    }

    std::string m_service;
    std::optional<VaultCredential> m_credential;
};

TEST_F(WindowsVault, RoundTripInTheEntrysFixedForm) {
    // The result has two layers: the outer one tells whether the store could be read, the inner
    // one whether an entry exists.
    auto missing = vault_read_secret(*m_credential);
    ASSERT_TRUE(missing) << vault_error_text(missing.error());
    EXPECT_FALSE(*missing);

    ASSERT_TRUE(vault_write_secret(*m_credential, "first secret"));
    // The second write replaces the first. Its accented letter is two bytes in UTF-8 but one
    // UTF-16 unit, which shows that the text is converted and not merely widened byte by byte.
    ASSERT_TRUE(vault_write_secret(*m_credential, "second \xc3\xa9 secret"));
    auto read = vault_read_secret(*m_credential);
    ASSERT_TRUE(read) << vault_error_text(read.error());
    ASSERT_TRUE(*read);
    EXPECT_EQ(**read, "second \xc3\xa9 secret");

    auto entry = raw_entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(narrow_of(entry->TargetName), "shared." + m_service);
    ASSERT_NE(entry->UserName, nullptr);
    EXPECT_EQ(narrow_of(entry->UserName), "shared");
    EXPECT_EQ(entry->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(entry->AttributeCount, 0u);
    EXPECT_TRUE(entry->TargetAlias == nullptr || entry->TargetAlias[0] == L'\0');
    // Fifteen units of two bytes, low byte first, make 30 bytes, with no byte-order mark and no
    // terminator. The explicit length keeps the zero bytes of the literal.
    EXPECT_EQ(blob_of(*entry), std::string("s\0e\0c\0o\0n\0d\0 \0\xe9\0 \0s\0e\0c\0r\0e\0t\0", 30));

    auto deleted = vault_delete_secret(*m_credential);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, VaultDeleteOutcome::Deleted);
    auto gone = vault_read_secret(*m_credential);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
}

TEST_F(WindowsVault, AMissingEntryIsNoEntryNeverAFailure) {
    auto read = vault_read_secret(*m_credential);
    ASSERT_TRUE(read) << vault_error_text(read.error());
    EXPECT_FALSE(*read);
    auto deleted = vault_delete_secret(*m_credential);
    ASSERT_TRUE(deleted) << vault_error_text(deleted.error());
    EXPECT_EQ(*deleted, VaultDeleteOutcome::NoEntry);
}

TEST_F(WindowsVault, TheLimitIs2560BytesAndALongerTextWritesNothing) {
    ASSERT_EQ(kVaultSecretMaxBytes, 2560u);
    // The limit counts stored UTF-16 bytes, not the bytes of the text passed in: 1280 ASCII
    // letters fill 2560 bytes exactly, and 1281 would need 2562.
    const std::string at_limit(1280, 'a');
    ASSERT_TRUE(vault_write_secret(*m_credential, at_limit));
    auto entry = raw_entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->CredentialBlobSize, 2560u);
    auto read = vault_read_secret(*m_credential);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, at_limit);

    // One unit more fails before the store is touched: the earlier secret stays whole.
    auto too_long = vault_write_secret(*m_credential, std::string(1281, 'b'));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().kind, VaultFailureKind::TooLong);
    read = vault_read_secret(*m_credential);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, at_limit);

    // Nor does a refused text create a missing entry.
    ASSERT_TRUE(vault_delete_secret(*m_credential));
    ASSERT_FALSE(vault_write_secret(*m_credential, std::string(1281, 'b')));
    EXPECT_EQ(raw_entry(), nullptr);
}

TEST_F(WindowsVault, BlobsThatAreNotUtf16AreEncodingFailures) {
    struct Case {
        const char* name;
        // Explicit lengths keep the zero bytes. Units are stored low byte first, so 3D D8 is the
        // high surrogate D83D with nothing after it, and 00 DE is the low surrogate DE00 with
        // nothing before it.
        std::string blob;
    } cases[] = {
        {"odd length", std::string("{\0\"", 3)},
        {"one byte", std::string("x")},
        {"lone high surrogate", std::string("a\0\x3d\xd8", 4)},
        {"lone low surrogate", std::string("\x00\xde", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_raw_blob(c.blob);
        auto read = vault_read_secret(*m_credential);
        ASSERT_FALSE(read);
        // An unreadable blob has to be an error, because an empty result would look like a missing
        // entry.
        EXPECT_EQ(read.error().kind, VaultFailureKind::Encoding);
    }
}

TEST_F(WindowsVault, TheRecordsBlobIsTheSameBytesAsOnEveryOtherBackend) {
    const std::string json = text_of(test::embedded::shared_record_json());
    const std::string golden = text_of(test::embedded::shared_record_utf16le());
    // For ASCII JSON, exactly twice the size leaves no room for a byte-order mark or a terminator.
    ASSERT_EQ(golden.size(), 2 * json.size());
    ASSERT_TRUE(vault_write_secret(*m_credential, json));
    auto entry = raw_entry();
    ASSERT_TRUE(entry);
    // Compared as hexadecimal so that a mismatch prints legibly despite the zero bytes.
    EXPECT_EQ(test::hex_of(blob_of(*entry)), test::hex_of(golden));
}

// Works without the fixture, on the names that vault_entry_names() gives, so it clears that entry
// itself at both ends. The first deletion also removes what a run stopped by a failed assertion
// left behind.
TEST(WindowsVaultEntry, TheSharedRecordRoundTripsThroughTheEntry) {
    const auto names = signin::vault_entry_names();
    EXPECT_EQ(names.user, "shared");
    ASSERT_TRUE(signin::delete_vault_entry(names));
    auto none = signin::load_shared_record(names);
    ASSERT_TRUE(none) << none.error().text;
    EXPECT_FALSE(*none);

    auto record = signin::new_shared_record("user-42_A", "rt.0123456789abcdef~+/=_-");
    ASSERT_TRUE(record);
    ASSERT_TRUE(signin::store_vault_secret(names, signin::shared_record_to_json(*record)));
    auto loaded = signin::load_shared_record(names);
    ASSERT_TRUE(loaded) << loaded.error().text;
    ASSERT_TRUE(*loaded);
    EXPECT_EQ(**loaded, *record);

    PCREDENTIALW raw = nullptr;
    const std::wstring target = wide_of("shared." + names.service);
    // Only the entry's presence under the expected target matters here, so the block is released
    // at once.
    ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw));
    CredFree(raw);

    // A 64-byte user id and a 13-digit time fit a token of 1,150 bytes, not one of 1,151.
    auto longest = signin::new_shared_record(std::string(64, 'u'), std::string(1150, 't'));
    auto over = signin::new_shared_record(std::string(64, 'u'), std::string(1151, 't'));
    // Both records can be built, and the limit applies only when they are stored. Of the 1280
    // units, 64 go to the id, 13 to the time and 1150 to the token, which leaves 53 for the rest
    // of the JSON.
    ASSERT_TRUE(longest && over);
    EXPECT_TRUE(signin::store_vault_secret(names, signin::shared_record_to_json(*longest)));
    EXPECT_FALSE(signin::store_vault_secret(names, signin::shared_record_to_json(*over)));
    // The refused write must leave the longest record in place.
    loaded = signin::load_shared_record(names);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, *longest);

    ASSERT_TRUE(signin::delete_vault_entry(names));
    // Deleting again finds nothing and still counts as success.
    EXPECT_TRUE(signin::delete_vault_entry(names));
}

}  // namespace
}  // namespace kelvo::platform
