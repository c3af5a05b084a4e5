// Credential store backend on the Windows Credential Manager.
//
// Each entry is one generic credential whose target name is "<user>.<service>", whose UserName
// is the user name, with enterprise persistence (it roams with the user's profile), no
// attributes and no target alias. Its blob is the UTF-16LE form of the text without a
// terminating zero.

#include "platform/credentials/credential_store.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// wincred.h needs the types of windows.h.
#include <wincred.h>

#include <memory>

namespace kelvo::platform {
namespace {

// Only readers of this program look at entries by their target name; the comment is for people
// who open the Credential Manager.
constexpr wchar_t kComment[] = L"Shared sign-in of the platform's desktop apps";

struct CredentialFree {
    void operator()(PCREDENTIALW credential) const { CredFree(credential); }
};
using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialFree>;

VaultFailure failure_of(DWORD code) {
    const auto kind = code == ERROR_NO_SUCH_LOGON_SESSION ? VaultFailureKind::NotReachable
                                                          : VaultFailureKind::Platform;
    return VaultFailure{kind, static_cast<std::int64_t>(code), "Windows error"};
}

// `text` as UTF-16. The names were checked to be UTF-8 when the credential was made.
std::wstring wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) {
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), units);
    }
    return out;
}

}  // namespace

std::expected<std::optional<std::string>, VaultFailure> vault_read_secret(
    const VaultCredential& credential) {
    const std::wstring target = wide(credential.target());
    PCREDENTIALW raw = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) {
            return std::optional<std::string>();
        }
        return std::unexpected(failure_of(code));
    }
    CredentialPtr found(raw);
    const auto* bytes = reinterpret_cast<const char*>(found->CredentialBlob);
    return found_vault_secret(
        bytes == nullptr ? std::string_view() : std::string_view(bytes, found->CredentialBlobSize));
}

std::expected<void, VaultFailure> vault_write_secret(const VaultCredential& credential,
                                                     std::string_view text) {
    auto blob = encode_vault_secret(text);
    if (!blob) {
        return std::unexpected(blob.error());
    }
    std::wstring target = wide(credential.target());
    std::wstring user = wide(credential.user());
    std::wstring comment = kComment;
    CREDENTIALW entry{};
    entry.Type = CRED_TYPE_GENERIC;
    entry.TargetName = target.data();
    entry.Comment = comment.data();
    entry.CredentialBlobSize = static_cast<DWORD>(blob->size());
    entry.CredentialBlob = reinterpret_cast<LPBYTE>(blob->data());
    entry.Persist = CRED_PERSIST_ENTERPRISE;
    entry.AttributeCount = 0;
    entry.Attributes = nullptr;
    entry.TargetAlias = nullptr;
    entry.UserName = user.data();
    if (!CredWriteW(&entry, 0)) {
        return std::unexpected(failure_of(GetLastError()));
    }
    return {};
}

std::expected<VaultDeleteOutcome, VaultFailure> vault_delete_secret(
    const VaultCredential& credential) {
    const std::wstring target = wide(credential.target());
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) {
            return VaultDeleteOutcome::NoEntry;
        }
        return std::unexpected(failure_of(code));
    }
    return VaultDeleteOutcome::Deleted;
}

}  // namespace kelvo::platform
