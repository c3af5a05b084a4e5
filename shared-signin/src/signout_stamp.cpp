#include "shared-signin/src/signout_stamp.h"

#include "shared-signin/src/file_io.h"
#include "shared-signin/src/private_dir.h"
#include "shared-signin/src/url/unicode_space.h"

#include "platform/env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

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

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

// A new file of this process's own in the directory, next to the stamp, with its name.
std::expected<std::pair<platform::UniqueFd, std::string>, std::error_code> make_temporary(
    int dir_fd) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(".") + kSignedOutAtName + "." + std::to_string(::getpid()) +
                           "." + std::to_string(counter.fetch_add(1));
        platform::UniqueFd file(::openat(
            dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file) {
            return std::pair{std::move(file), std::move(name)};
        }
        if (errno != EEXIST && errno != EINTR) {
            return std::unexpected(last_error());
        }
    }
    return std::unexpected(std::error_code(EEXIST, std::system_category()));
}

}  // namespace

std::expected<void, std::error_code> write_signed_out_at(const std::filesystem::path& dir,
                                                         std::int64_t stamp) {
    auto dir_fd = open_private_dir(dir, CreateDir::Yes);
    if (!dir_fd) {
        return std::unexpected(dir_fd.error());
    }
    // The name is only ever replaced by a regular file; a link or anything else in its place is
    // left alone.
    struct stat st {};
    if (::fstatat(dir_fd->get(), kSignedOutAtName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode)) {
        return std::unexpected(
            std::error_code(S_ISLNK(st.st_mode) ? ELOOP : EISDIR, std::system_category()));
    }
    // The whole new stamp is written to a file of its own and then renamed over the old one, so
    // a reader (or a crash) meets the old stamp or the new one, never an empty or partial file.
    auto temporary = make_temporary(dir_fd->get());
    if (!temporary) {
        return std::unexpected(temporary.error());
    }
    auto& [file, name] = *temporary;
    auto done = write_file_fully(file.get(), std::to_string(stamp) + "\n");
    if (done && ::fsync(file.get()) != 0) {
        done = std::unexpected(last_error());
    }
    if (done && ::renameat(dir_fd->get(), name.c_str(), dir_fd->get(), kSignedOutAtName) != 0) {
        done = std::unexpected(last_error());
    }
    if (!done) {
        (void)::unlinkat(dir_fd->get(), name.c_str(), 0);
        return done;
    }
    // The rename itself is made durable too; a failure here no longer changes what readers see.
    (void)::fsync(dir_fd->get());
    return {};
}

}  // namespace kelvo::signin
