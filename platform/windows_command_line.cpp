#include "platform/windows_command_line.h"

namespace kelvo::platform {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The backslashes before a quote are escapes: double them, then escape the quote.
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // Backslashes before the closing quote would escape it; doubled, they stand for themselves.
    out.append(2 * backslashes, '\\');
    out.push_back('"');
    return out;
}

std::expected<std::string, std::string> windows_command_line(
    std::string_view program, const std::vector<std::string>& arguments) {
    if (program.empty() || program.find_first_of("\"\r\n") != std::string_view::npos) {
        return std::unexpected("the program name cannot be put on a Windows command line");
    }
    std::string line;
    if (program.find_first_of(" \t") != std::string_view::npos) {
        // Appended, not prepended: g++ 12 at -O3 reports a false -Wrestrict overlap for a
        // literal put in front of a string.
        line.append(1, '"').append(program).append(1, '"');
    } else {
        line = std::string(program);
    }
    for (const auto& argument : arguments) {
        line.push_back(' ');
        line += quote_windows_argument(argument);
    }
    return line;
}

}  // namespace kelvo::platform
