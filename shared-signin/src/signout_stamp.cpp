#include "shared-signin/src/signout_stamp.h"

#include "shared-signin/src/file_io.h"
#include "shared-signin/src/private_dir.h"
#include "shared-signin/src/url/unicode_space.h"

#include "platform/env.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace kelvo::signin {

std::int64_t parse_signed_out_at(std::string_view bytes) {
    if (!platform::is_valid_utf8(bytes)) {
        return 0;
    }
    std::string_view text = trim_unicode_white_space(bytes);
    // from_chars takes a "-" but not a "+"; the digits after a sign must still be all there is.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return 0;
        }
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) {
        return 0;
    }
    return value;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
    auto dir_fd = open_private_dir(dir, CreateDir::No);
    if (!dir_fd) {
        return 0;
    }
    platform::UniqueFd file(
        ::openat(dir_fd->get(), kSignedOutAtName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return 0;
    }
    std::string bytes;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return parse_signed_out_at(bytes);
}

std::expected<void, std::error_code> write_signed_out_at(const std::filesystem::path& dir,
                                                         std::int64_t stamp) {
    auto dir_fd = open_private_dir(dir, CreateDir::Yes);
    if (!dir_fd) {
        return std::unexpected(dir_fd.error());
    }
    platform::UniqueFd file(::openat(dir_fd->get(), kSignedOutAtName,
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    return write_file_fully(file.get(), std::to_string(stamp) + "\n");
}

}  // namespace kelvo::signin
