#pragma once

// The sign-in's diagnostics: one line on standard error per event, "[kelvo-signin] " followed
// by the message. Messages are fixed words of the sign-in; they never hold a token, a ticket or
// a store's text.

#include <string_view>

namespace kelvo::signin {

// Writes "[kelvo-signin] " + `message` + "\n" to standard error in one write, so that lines of
// several threads or processes never mix. A failure to write is ignored. Any thread.
void log_signin_line(std::string_view message);

}  // namespace kelvo::signin
