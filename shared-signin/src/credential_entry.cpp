/*
 * Reads, writes and deletes one secret in the platform's credential store. Each operation opens a
 * handle with open_vault_entry, makes one store call on it and drops the handle, so no state is
 * shared between calls. Store failures pass through error_of and come back as VaultError texts.
 */
#include "shared-signin/src/credential_entry.h"

#include "kelvo/build_config.h"

namespace kelvo::signin {
namespace {

VaultError error_of(const platform::VaultFailure& failure) {
    return VaultError{platform::vault_error_text(failure)};
}

}  // namespace

VaultEntryNames vault_entry_names() {
    return VaultEntryNames{std::string(kelvo::build::kReverseDomain) + ".desktop.signin", "shared"};
}

std::expected<platform::VaultCredential, VaultError> open_vault_entry(
    const VaultEntryNames& names) {
    auto credential = platform::vault_new_credential(names.service, names.user);
    if (!credential) {
        return std::unexpected(error_of(credential.error()));
    }
    // Moved, so that ownership of the handle passes to the caller.
    return std::move(*credential);
}

std::expected<std::optional<SharedRecord>, VaultError> load_shared_record(
    const VaultEntryNames& names) {
    // Declared outside the block so that the handle is gone before the secret is parsed.
    std::optional<std::string> secret;
    {
        auto credential = open_vault_entry(names);
        if (!credential) {
            return std::unexpected(credential.error());
        }
        auto read = platform::vault_read_secret(*credential);
        if (!read) {
            return std::unexpected(error_of(read.error()));
        }
        secret = std::move(*read);
    }
    // A missing entry is a success without a record, not an error; text that parse_shared_record
    // rejects looks the same to the caller.
    if (!secret) {
        return std::optional<SharedRecord>();
    }
    return parse_shared_record(*secret);
}

std::expected<void, VaultError> store_vault_secret(const VaultEntryNames& names,
                                                   std::string_view text) {
    auto credential = open_vault_entry(names);
    if (!credential) {
        return std::unexpected(credential.error());
    }
    if (auto written = platform::vault_write_secret(*credential, text); !written) {
        return std::unexpected(error_of(written.error()));
    }
    return {};
}

std::expected<void, VaultError> delete_vault_entry(const VaultEntryNames& names) {
    auto credential = open_vault_entry(names);
    if (!credential) {
        return std::unexpected(credential.error());
    }
    if (auto deleted = platform::vault_delete_secret(*credential); !deleted) {
        return std::unexpected(error_of(deleted.error()));
    }
    return {};
}

}  // namespace kelvo::signin
