#pragma once

// The command-line sign-in switches: "--kelvo-signin-state" reports whether a shared record is
// stored, "--kelvo-signout" signs out everywhere. Both work without any window, event loop or
// display, so that an installer or a script can use them.

#include <optional>
#include <string>
#include <vector>

namespace kelvo::app {

inline constexpr char kSigninStateSwitch[] = "--kelvo-signin-state";
inline constexpr char kSignoutSwitch[] = "--kelvo-signout";

// Looks for the switches among `args` (the program path included), each compared with whole
// arguments, byte for byte. Nothing when neither is there. Otherwise answers one of them and
// answers the exit code:
//  - the state switch (also together with the sign-out switch, which is then ignored): prints
//    "shared sign-in: signed in" or "shared sign-in: signed out" (also when the store fails) on
//    standard output; 0;
//  - the sign-out switch alone: "shared sign-in: signed out (record removed)" or "(no record)"
//    on standard output and 0; on failure "shared sign-in: sign-out failed (<word>)" on standard
//    error and 2.
// Neither depends on KELVO_SHARED_SIGNIN.
std::optional<int> run_signin_switches(const std::vector<std::string>& args);

}  // namespace kelvo::app
