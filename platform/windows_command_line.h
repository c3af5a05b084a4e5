#pragma once

// The Windows command line of a program and its arguments: the one string that CreateProcessW
// takes and that the child splits again with CommandLineToArgvW or its C runtime.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

// One argument as it appears on the command line. It stays as it is unless it is empty or holds
// a blank, a tab, a line break, a vertical tab or a double quote; then it is put in double
// quotes, every double quote in it is preceded by a backslash, and backslashes that come before a
// double quote or before the closing quote are doubled. The empty argument is "".
std::string quote_windows_argument(std::string_view argument);

// The program name followed by the quoted arguments, separated by single blanks. The program
// name is quoted only when it holds a blank or a tab, and must not hold a double quote: the
// first word of a command line is split without backslash escapes. Fails with a text when the
// program name is empty or holds a double quote or a line break.
std::expected<std::string, std::string> windows_command_line(
    std::string_view program, const std::vector<std::string>& arguments);

}  // namespace kelvo::platform
