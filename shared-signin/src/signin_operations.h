#pragma once

// The four operations that change the shared sign-in: mint a record from an access token, adopt
// a ticket, forget the record, and sign out everywhere.
//
// Each runs synchronously on the calling thread and blocks it (the device lock waits up to its
// time-out, each request up to the client's time-outs): run them on a blocking pool, never on
// the event-loop thread while windows are up. Several may run at the same time; the device lock
// serialises them within the process and across the platform's desktop apps, and every change of
// the shared record happens while it is held. A lock that was taken is released on every path,
// before the operation's line is printed.
//
// The forms that take a directory build their context with make_signin_context; the forms that
// take a SigninContext let tests point them at another platform origin and HTTP settings.

#include "shared-signin/src/signin_context.h"
#include "shared-signin/src/signin_error.h"

#include <expected>
#include <filesystem>
#include <string_view>

namespace kelvo::signin {

// Makes a new shared record from the page's access token: takes the lock, mints a ticket with
// the token exactly as given, exchanges it for a client session, and stores the session's user
// id and refresh token as the new record. Errors: "bad-token" (the token is empty once trimmed;
// no lock is taken and nothing is sent), "busy", "refused", "unavailable", "bad-reply",
// "no-vault" (the session makes no valid record, or storing failed). A failed request leaves the
// stored record as it was. Prints "mint: shared record written" or "mint: <word>".
std::expected<void, SigninError> mint_shared_record(const std::filesystem::path& dir,
                                                    std::string_view access_token);
std::expected<void, SigninError> mint_shared_record(SigninContext& context,
                                                    std::string_view access_token);

// The same from a ticket that the page already holds: no ticket is minted, and an empty ticket
// is "bad-ticket". Prints "adopt: shared record written" or "adopt: <word>".
std::expected<void, SigninError> adopt_shared_ticket(const std::filesystem::path& dir,
                                                     std::string_view ticket);
std::expected<void, SigninError> adopt_shared_ticket(SigninContext& context,
                                                     std::string_view ticket);

// Signs out everywhere (sign_out_everywhere) and answers whether a record existed. Prints
// "forget: record removed", "forget: no record" or "forget: <word>".
std::expected<bool, SigninError> forget_shared_record(const std::filesystem::path& dir);
std::expected<bool, SigninError> forget_shared_record(SigninContext& context);

// Under the lock: reads the record; with one, asks the platform to end its sessions (the reply
// and any failure to send are ignored); deletes the credential entry (also when there was no
// record); and writes a new sign-out stamp, the larger of now and the old stamp plus 1, so that
// every app sees a new sign-out. Answers whether a record was found. Errors: "busy", and
// "no-vault" when reading or deleting the entry failed (the stamp is then not written). Prints
// nothing.
std::expected<bool, SigninError> sign_out_everywhere(SigninContext& context);

}  // namespace kelvo::signin
