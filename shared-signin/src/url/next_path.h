#pragma once

// The part of an address that the session hand-off page is told to open next.

#include <string>
#include <string_view>

namespace kelvo::signin {

// Reduces an address to its path, query and fragment, as text:
//  - white space is trimmed at both ends;
//  - everything up to and including the first "://" is dropped;
//  - everything before the first "/", "?" or "#" (host, port, user information, or any other
//    text) is dropped; with none of the three the answer is "/", and a leading "?" or "#" gets a
//    "/" in front of it;
//  - leading slashes are reduced to one, so the answer can never be read as a host ("//evil").
// The answer is never empty. This is text work, not URL parsing: nothing is decoded or checked.
// Pure; any thread.
std::string normalize_next_path(std::string_view address);

}  // namespace kelvo::signin
