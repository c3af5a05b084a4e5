#pragma once

// The operating system's credential store, reduced to what the shared sign-in needs: one secret
// text per (service, user) pair, read, replaced whole or deleted.
//
// Every backend stores the text the same way: as UTF-16LE code units without a terminating zero,
// at most kVaultSecretMaxBytes bytes. On Windows that is the blob of one generic Credential
// Manager entry whose target name is "<user>.<service>"; on Linux it is the secret of one Secret
// Service item with the attributes `service`, `username` and `target` ("<user>.<service>"), so
// that every desktop app of the platform finds the same entry whatever language it is written in.
//
// Threads: every function may be called from any thread, and several threads may work at the same
// time, each with its own VaultCredential. A VaultCredential is not shared between threads.
// Between processes each call is atomic: a write replaces the whole secret, and a reader sees the
// old or the new text, never a mix. Callers that need more (read, then write) serialise
// themselves.
//
// No call blocks for long: when the store does not answer within a few seconds, the call fails
// with VaultFailureKind::NotReachable.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo::platform {

// The largest secret the store keeps, in bytes of its UTF-16LE form. It is the Windows
// Credential Manager's blob limit (5 pages of 512 bytes); the number is written out because one
// widely used set of Windows headers defines that limit wrongly.
inline constexpr std::size_t kVaultSecretMaxBytes = 2560;

enum class VaultFailureKind : std::uint8_t {
    // The store is not there for this user: no Secret Service on the session bus, no session bus,
    // a store that did not answer in time, or (Windows) no logon session.
    NotReachable,
    // Any other refusal of the store; `os_code` holds the system's code where there is one.
    Platform,
    // The stored secret is not text: an odd number of bytes, or not valid UTF-16. Also a text to
    // write that is not valid UTF-8.
    Encoding,
    // The text's UTF-16 form is longer than kVaultSecretMaxBytes; nothing was written.
    TooLong,
};

struct VaultFailure {
    VaultFailureKind kind = VaultFailureKind::Platform;
    // The system's error code (a Windows error, a GError code); 0 when there is none.
    std::int64_t os_code = 0;
    // What the system said, for the display text. Never holds a secret.
    std::string detail;
};

// The failure's display text, one line.
std::string vault_error_text(const VaultFailure& failure);

// The handle of one entry. It only names the entry: making one does not touch the store, and
// dropping it releases what the backend holds for it.
class VaultCredential {
public:
    const std::string& service() const { return m_service; }
    const std::string& user() const { return m_user; }
    // The entry's target name: the user name, a full stop and the service name.
    std::string target() const { return m_user + "." + m_service; }

private:
    friend std::expected<VaultCredential, VaultFailure> vault_new_credential(
        std::string_view service, std::string_view user);
    VaultCredential(std::string service, std::string user)
        : m_service(std::move(service)), m_user(std::move(user)) {}

    std::string m_service;
    std::string m_user;
};

// The entry of `service` and `user` in the store's default place. Fails (Platform) only when a
// name is empty or not valid UTF-8.
std::expected<VaultCredential, VaultFailure> vault_new_credential(std::string_view service,
                                                                  std::string_view user);

// The entry's secret as UTF-8 text; nothing when the entry does not exist (never a failure).
// A stored secret of odd length or invalid UTF-16 is an Encoding failure.
std::expected<std::optional<std::string>, VaultFailure> vault_read_secret(
    const VaultCredential& credential);

// Replaces the entry's whole secret with `text`, creating the entry when it is missing. A text
// whose UTF-16 form exceeds kVaultSecretMaxBytes fails with TooLong before anything is written;
// a text that is not valid UTF-8 fails with Encoding.
std::expected<void, VaultFailure> vault_write_secret(const VaultCredential& credential,
                                                     std::string_view text);

enum class VaultDeleteOutcome : std::uint8_t { Deleted, NoEntry };

// Deletes the entry. A missing entry is NoEntry, not a failure.
std::expected<VaultDeleteOutcome, VaultFailure> vault_delete_secret(
    const VaultCredential& credential);

// The stored form of a secret: `text` (UTF-8) as UTF-16LE bytes. Fails with Encoding when the
// text is not valid UTF-8 and with TooLong when the result would exceed kVaultSecretMaxBytes.
// Shared by the backends; exposed so that the limit can be checked without a store.
std::expected<std::string, VaultFailure> encode_vault_secret(std::string_view text);

// The text of a stored secret (UTF-16LE bytes) as UTF-8. Fails with Encoding for an odd number
// of bytes or an unpaired surrogate.
std::expected<std::string, VaultFailure> decode_vault_secret(std::string_view blob);

// decode_vault_secret in the form that vault_read_secret answers for an entry that exists.
std::expected<std::optional<std::string>, VaultFailure> found_vault_secret(std::string_view blob);

}  // namespace kelvo::platform
