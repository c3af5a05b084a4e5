#pragma once

// The one credential entry that holds the shared record, and the operations on it.
//
// Each operation opens its own handle of the entry and releases it before it returns; nothing is
// cached between calls. The operations take no lock between processes: callers that change the
// entry hold the device lock (device_lock.h) while they do. They run on whichever thread calls
// them, several at a time if need be. The error texts are the store's display texts; they are
// for diagnostics and never hold a secret.

#include "shared-signin/src/shared_record.h"

#include "platform/credentials/credential_store.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::signin {

// The names of the entry: the service "<reverse-domain prefix>.desktop.signin" and the user
// "shared". Every caller uses this pair.
struct VaultEntryNames {
    std::string service;
    std::string user;
};

VaultEntryNames vault_entry_names();

// A failure of the credential store, with its display text.
struct VaultError {
    std::string text;
};

// A handle of the entry, or the store's text when it refuses to make one.
std::expected<platform::VaultCredential, VaultError> open_vault_entry(const VaultEntryNames& names);

// The stored record; nothing when there is no entry or its text is not one valid SharedRecord
// (see parse_shared_record); an error when the store fails (unreachable, a platform failure, a
// secret of odd length or invalid UTF-16).
std::expected<std::optional<SharedRecord>, VaultError> load_shared_record(
    const VaultEntryNames& names);

// Stores `text` as the entry's secret, replacing the whole of what was there. A text whose
// UTF-16 form exceeds 2,560 bytes fails with the store's too-long text and writes nothing.
std::expected<void, VaultError> store_vault_secret(const VaultEntryNames& names,
                                                   std::string_view text);

// Deletes the entry; a missing entry counts as deleted.
std::expected<void, VaultError> delete_vault_entry(const VaultEntryNames& names);

}  // namespace kelvo::signin
