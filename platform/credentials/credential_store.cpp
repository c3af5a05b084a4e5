// The parts of the credential store that every backend shares: the names of an entry, the
// stored form of a secret and the display texts of failures.

#include "platform/credentials/credential_store.h"

#include "platform/env.h"
#include "platform/utf8.h"

namespace kelvo::platform {
namespace {

// Writes the low byte first, so blobs are UTF-16LE whatever the byte order of the machine.
void append_unit(std::string& out, char16_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

VaultFailure encoding_failure(std::string detail) {
    return VaultFailure{VaultFailureKind::Encoding, 0, std::move(detail)};
}

}  // namespace

// Builds the text as a fixed sentence for the kind, then the system code unless it is 0, then the
// detail unless it is empty.
std::string vault_error_text(const VaultFailure& failure) {
    std::string text;
    switch (failure.kind) {
        case VaultFailureKind::NotReachable:
            text = "the credential store is not reachable for this user";
            break;
        case VaultFailureKind::Platform:
            text = "the credential store failed";
            break;
        case VaultFailureKind::Encoding:
            text = "the stored credential is not valid text";
            break;
        case VaultFailureKind::TooLong:
            text = "the secret is longer than the credential store allows (" +
                   std::to_string(kVaultSecretMaxBytes) + " bytes)";
            break;
    }
    if (failure.os_code != 0) {
        text += " [code " + std::to_string(failure.os_code) + "]";
    }
    if (!failure.detail.empty()) {
        text += ": " + failure.detail;
    }
    return text;
}

std::expected<VaultCredential, VaultFailure> vault_new_credential(std::string_view service,
                                                                  std::string_view user) {
    // Bad names are reported with the Platform kind and code 0, so the display text has no code
    // part, only the detail.
    if (service.empty() || user.empty() || !is_valid_utf8(service) || !is_valid_utf8(user)) {
        return std::unexpected(VaultFailure{VaultFailureKind::Platform, 0,
                                            "entry names must be non-empty UTF-8 text"});
    }
    return VaultCredential(std::string(service), std::string(user));
}

std::expected<std::string, VaultFailure> encode_vault_secret(std::string_view text) {
    // This check must stay first: the loops below trust each lead byte for the sequence length and
    // read the continuation bytes without a bounds check.
    if (!is_valid_utf8(text)) {
        return std::unexpected(encoding_failure("the secret is not valid UTF-8"));
    }
    // Count first, so that a text over the limit is refused before any work is done with it.
    // Every byte that does not continue a sequence starts one code point; code points of four
    // UTF-8 bytes need two UTF-16 units.
    std::size_t units = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += (byte >= 0xF0) ? 2 : 1;
        }
    }
    // The limit applies to the UTF-16 bytes, not to the UTF-8 length: one ASCII letter counts as 2
    // bytes. A blob of exactly the limit is accepted.
    if (units * 2 > kVaultSecretMaxBytes) {
        return std::unexpected(VaultFailure{VaultFailureKind::TooLong, 0, {}});
    }
    std::string blob;
    blob.reserve(units * 2);
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps only the payload bits of the lead byte; each continuation byte then adds six. For
        // C3 A9 that is 3, then (3 << 6) | 0x29 = 0xE9, stored as E9 00.
        char32_t cp = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        if (cp < 0x10000) {
            append_unit(blob, static_cast<char16_t>(cp));
        } else {
            // Code points past 0xFFFF become a surrogate pair. U+1F600 leaves 0xF600, whose upper
            // bits give 0xD83D and lower ten bits 0xDE00, stored as 3D D8 00 DE.
            cp -= 0x10000;
            append_unit(blob, static_cast<char16_t>(0xD800 | (cp >> 10)));
            append_unit(blob, static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        }
    }
    return blob;
}

// Reverses encode_vault_secret but applies no size limit. Any unpaired surrogate fails the whole
// blob rather than being replaced, and an empty blob gives an empty text.
std::expected<std::string, VaultFailure> decode_vault_secret(std::string_view blob) {
    if (blob.size() % 2 != 0) {
        return std::unexpected(encoding_failure("the stored secret has an odd number of bytes"));
    }
    auto unit_at = [&](std::size_t index) {
        // The casts to unsigned char matter: where char is signed, a byte from 0x80 up would
        // sign-extend and spoil the other half of the unit.
        return static_cast<char16_t>(static_cast<unsigned char>(blob[2 * index]) |
                                     (static_cast<unsigned char>(blob[2 * index + 1]) << 8));
    };
    const std::size_t count = blob.size() / 2;
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char16_t unit = unit_at(i);
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate in the last position gets 0 as its partner, which fails the range
            // check below without reading past the end.
            char16_t low = i + 1 < count ? unit_at(i + 1) : char16_t{0};
            if (low < 0xDC00 || low > 0xDFFF) {
                return std::unexpected(encoding_failure("the stored secret is not valid UTF-16"));
            }
            // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment skips
            // the low half, which would otherwise be rejected as unpaired.
            cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::unexpected(encoding_failure("the stored secret is not valid UTF-16"));
        }
        platform::append_utf8(text, cp);
    }
    return text;
}

// For a blob that was found, so success always holds a text, even an empty one; a decoding error
// is passed on and never turned into an empty optional.
std::expected<std::optional<std::string>, VaultFailure> found_vault_secret(std::string_view blob) {
    auto text = decode_vault_secret(blob);
    if (!text) {
        return std::unexpected(text.error());
    }
    return std::optional<std::string>(std::move(*text));
}

}  // namespace kelvo::platform
