/*
 * Reports system write failures and the file routines' own errors alike as std::error_code. The
 * category supplies the texts of the own codes, and the display routine compares categories to
 * decide whether to add a number.
 */
#include "platform/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace kelvo::platform {
namespace {

class FileIoCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "kelvo.file"; }
    std::string message(int code) const override {
        switch (static_cast<FileIoError>(code)) {
            case FileIoError::WriteZero:
                return "failed to write whole buffer";
            case FileIoError::NotOwned:
                return "the directory belongs to another user";
            case FileIoError::SymbolicLink:
                return "the directory is a symbolic link";
        }
        return "unknown file error";
    }
};

}  // namespace

const std::error_category& file_io_category() {
    // Error categories compare by address, so every code must refer to this one instance.
    static const FileIoCategory category;
    return category;
}

std::error_code make_error_code(FileIoError error) {
    return {static_cast<int>(error), file_io_category()};
}

std::expected<void, std::error_code> write_file_fully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        // Without this exit, a call that makes no progress would repeat forever.
        if (written == 0) {
            return std::unexpected(make_error_code(FileIoError::WriteZero));
        }
        // A short write is normal: if 4 of 10 bytes went out, the next call offers the remaining
        // 6. Bytes written before a later error stay in the file.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string io_error_text(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return error.message() + " (os error " + std::to_string(error.value()) + ")";
    }
    return error.message();
}

}  // namespace kelvo::platform
