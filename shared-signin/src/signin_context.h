#pragma once

// What the sign-in operations work with. Built fresh for each operation and dropped at its end.

#include "shared-signin/src/credential_entry.h"
#include "shared-signin/src/net/http_client.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace kelvo::signin {

// The device-lock time-out of every sign-in operation.
inline constexpr std::chrono::seconds kSigninLockTimeout{3};

struct SigninContext {
    VaultEntryNames names;                  // the credential entry (vault_entry_names())
    std::filesystem::path dir;              // the sign-in directory
    std::chrono::nanoseconds lock_timeout;  // how long to wait for the device lock
    SigninHttpClient client;                // the sign-in HTTP client
    std::string origin;                     // the platform origin the requests go to
};

// The context of the production operations on `dir`: vault_entry_names(), a 3-second lock
// time-out, signin_http_client() and the built-in platform origin. Any thread.
SigninContext make_signin_context(std::filesystem::path dir);

}  // namespace kelvo::signin
