#pragma once

// Small file routines shared by the sign-in files and the update download.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvo::platform {

// Errors of the file routines that are not the system's own codes.
enum class FileIoError {
    WriteZero = 1,  // a write call wrote nothing: "failed to write whole buffer"
    NotOwned,       // a directory belongs to another user
    SymbolicLink,   // a directory is a symbolic link
};

const std::error_category& file_io_category();
std::error_code make_error_code(FileIoError error);

// Writes all of `bytes` to the open file `fd`, one write call after another. An interrupted
// call is repeated; any other error ends the routine with that error; a call that writes
// nothing ends it with FileIoError::WriteZero. With no bytes no call is made. Any thread.
std::expected<void, std::error_code> write_file_fully(int fd, std::string_view bytes);

// An error's display text: the system's message and, for system errors, its number.
std::string io_error_text(const std::error_code& error);

}  // namespace kelvo::platform

template <>
struct std::is_error_code_enum<kelvo::platform::FileIoError> : std::true_type {};
