#pragma once

// The platform's session hand-off address: the page that turns a one-time ticket into a browser
// session and then opens a path of the panel. The shell loads it as the main window's first page
// after a successful start-up sign-in.

#include <string>
#include <string_view>

namespace kelvo::signin {

// `origin` + "/api/sso/session?ticket=" + the encoded ticket + "&next=" + the encoded next path,
// with no other query member and no fragment. Both texts are encoded with
// percent_encode_component. Pure; any thread.
std::string session_url(std::string_view origin, std::string_view ticket, std::string_view next);

// The same on the built-in platform origin.
std::string session_url(std::string_view ticket, std::string_view next);

// `text` with every byte other than A-Z, a-z, 0-9, "-", ".", "_" and "~" written as "%" and two
// uppercase hexadecimal digits. Works on bytes: each byte of a multi-byte UTF-8 character is
// encoded on its own. Pure; any thread.
std::string percent_encode_component(std::string_view text);

}  // namespace kelvo::signin
