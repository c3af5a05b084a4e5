#pragma once

// The start-up sign-in: when a sibling app has signed the user in already, the shell refreshes the
// stored shared session, stores the refreshed record and hands the main window a one-time ticket
// through the platform's hand-off address, so that it opens signed in without asking the user.

#include "shared-signin/src/signin_context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::signin {

// Why the start-up did not hand a session over.
enum class StartOutcome : std::uint8_t {
    NoRecord = 0,  // "no-record": the credential entry holds no valid record
    Refused = 1,   // "refused": the refresh or the ticket request was refused; the entry is gone
    Offline = 2,   // "offline": a request was not answered or its reply was malformed
    Busy = 3,      // "busy": the device lock was not taken within 3 s
    NoVault = 4,   // "no-vault": the store failed, or the refreshed record was invalid
};

std::string_view start_outcome_word(StartOutcome outcome);

// Runs once, on the event-loop thread in the setup step, before window "main" exists. Answers the
// address window "main" loads first: the hand-off address when a session was handed over, else a
// copy of `start_address`. Never fails; prints exactly one line:
//   "start: off"                                  shared sign-in is switched off (nothing else)
//   "start: shared session → ticket hand-off"     the hand-off address is answered
//   "start: own sign-in (<word>)"                 any StartOutcome
// With shared sign-in on it first records the sign-out stamp at start as the last one seen
// (last_seen_signout_stamp), before it takes the lock.
//
// Blocks its thread for at most the lock's 3 s and two requests' time-outs.
std::string startup_signin(std::string_view start_address);

// The same with the context given, for tests that point it at another platform origin. Does not
// ask shared_signin_enabled.
std::string startup_signin(SigninContext& context, std::string_view start_address);

}  // namespace kelvo::signin
