#pragma once

// The sign-out stamp: the file "signed-out-at" in the sign-in directory, holding the Unix time in
// milliseconds of the last sign-out everywhere as decimal digits (a "-" only for a negative
// value) and a line feed. Sign-out everywhere rewrites it, always with a larger value than
// before; every app watches it to notice a sign-out made by another.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kelvo::signin {

inline constexpr char kSignedOutAtName[] = "signed-out-at";

// The stamp in `dir`, or 0 when the file is missing or unreadable, is not valid UTF-8, or does
// not hold one signed 64-bit decimal number (see parse_signed_out_at). Read without the lock:
// the writer replaces the file whole, so a read sees the old stamp or the new one. Any thread.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// The stamp in the bytes of a stamp file: Unicode white space is trimmed at both ends (a
// byte-order mark is not white space), and what remains must be an optional "+" or "-" and one
// or more ASCII digits, within the signed 64-bit range. 0 on any failure.
std::int64_t parse_signed_out_at(std::string_view bytes);

// Rewrites the stamp file in `dir` with `stamp`, creating the directory (see private_dir.h) and
// the file as needed: the stamp is written and flushed to a temporary file in `dir`, which is
// then renamed over "signed-out-at". Fails, leaving the old stamp and no temporary file, on any
// error, and when something other than a regular file (a link, a directory) has the name. The
// caller holds the device lock.
std::expected<void, std::error_code> write_signed_out_at(const std::filesystem::path& dir,
                                                         std::int64_t stamp);

}  // namespace kelvo::signin
