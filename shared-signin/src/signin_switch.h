#pragma once

// The switch that turns shared sign-in off for the windowed shell.

namespace kelvo::signin {

// False only when KELVO_SHARED_SIGNIN, trimmed of Unicode white space, is exactly "0". Unset,
// not valid UTF-8, empty or any other value: true. Read afresh at every call. Any thread.
bool shared_signin_enabled();

}  // namespace kelvo::signin
