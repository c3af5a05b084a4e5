// libFuzzer target for the stored sign-in record and the credential blob that carries it.
//
// Even selector: the input is a stored record text. Whatever parses must write itself out as a
// text that parses to the same record, and that text must survive the blob encoding.
// Odd selector: the input is a blob as a credential store hands it back. A blob that decodes
// must encode to the same bytes, since UTF-16LE without unpaired surrogates and UTF-8 map one to
// one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/credentials/credential_store.h"
#include "shared-signin/src/shared_record.h"

namespace {

using kelvo::fuzz::require;
namespace platform = kelvo::platform;
namespace signin = kelvo::signin;

void fuzz_record(std::string_view text) {
    const auto record = signin::parse_shared_record(text);
    if (!record) {
        return;
    }
    require(record->v() == 1);
    require(signin::is_user_id_text(record->user_id()));
    require(signin::is_token_text(record->refresh_token()));
    require(record->refresh_token().size() >= signin::kMinRefreshTokenBytes &&
            record->refresh_token().size() <= signin::kMaxRefreshTokenBytes);

    const std::string stored = signin::shared_record_to_json(*record);
    require(signin::parse_shared_record(stored) == record);

    const auto blob = platform::encode_vault_secret(stored);
    if (blob) {
        const auto back = platform::decode_vault_secret(*blob);
        require(back && *back == stored);
    } else {
        // Only the blob limit can refuse a record's own text: it is always valid UTF-8.
        require(blob.error().kind == platform::VaultFailureKind::TooLong);
    }
}

void fuzz_blob(std::string_view blob) {
    const auto text = platform::decode_vault_secret(blob);
    const auto found = platform::found_vault_secret(blob);
    require(text.has_value() == found.has_value());
    if (!text) {
        return;
    }
    require(found->has_value() && **found == *text);
    require(blob.size() % 2 == 0);
    if (blob.size() <= platform::kVaultSecretMaxBytes) {
        const auto again = platform::encode_vault_secret(*text);
        require(again && *again == blob);
    }
    (void)signin::parse_shared_record(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = kelvo::fuzz::split_fuzz_input(data, size);
    if (input.selector % 2 == 0) {
        fuzz_record(input.all);
    } else {
        fuzz_blob(input.all);
    }
    return 0;
}
