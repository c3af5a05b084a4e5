/*
 * Makes directories and files private to their owner, either one path at a time or for a whole
 * tree. The single-path functions create what is missing, then check type and owner before they
 * change any mode, and report failures as text. The tree walk is lenient instead: it passes over
 * what it cannot change and counts what it did, through a counter kept per thread.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace kelvo::platform {
namespace {

constexpr mode_t kGroupOther = S_IRWXG | S_IRWXO;

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// Creates one directory with mode 0700 unless it exists; answers the errno of a failure or 0.
int make_one_dir(const std::string& path, bool& created) {
    created = false;
    if (::mkdir(path.c_str(), S_IRWXU) == 0) {
        created = true;
        // The process's umask may have taken the owner's own bits; put them back.
        ::chmod(path.c_str(), S_IRWXU);
        return 0;
    }
    // An existing entry counts as success whatever it is; make_private_dir checks type and owner
    // of the final path afterwards.
    return errno == EEXIST ? 0 : errno;
}

}  // namespace

std::expected<void, std::string> make_private_dir(const std::string& path) {
    if (path.empty()) {
        return std::unexpected(std::string("no directory name given"));
    }
    // Every missing parent first, from the top down.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // The search starts at index 1 to pass over a leading slash: "/a/b/c" yields "/a", then
        // "/a/b", and the last part is left to the code below the loop.
        std::string parent = path.substr(0, slash);
        struct stat seen {};
        if (::stat(parent.c_str(), &seen) == 0) {
            continue;
        }
        bool created = false;
        if (int error = make_one_dir(parent, created); error != 0) {
            return std::unexpected(failure("cannot create the directory", parent, error));
        }
    }
    bool created = false;
    if (int error = make_one_dir(path, created); error != 0) {
        return std::unexpected(failure("cannot create the directory", path, error));
    }
    struct stat seen {};
    if (::stat(path.c_str(), &seen) != 0) {
        return std::unexpected(failure("cannot read the directory", path, errno));
    }
    if (!S_ISDIR(seen.st_mode)) {
        return std::unexpected(path + " is not a directory");
    }
    if (seen.st_uid != ::geteuid()) {
        return std::unexpected(path + " belongs to another user");
    }
    // Only group and other bits go, the owner's stay as they were: 0755 becomes 0700, 0550 becomes
    // 0500. The 07777 mask strips the file type bits, which are not part of a mode to set.
    if ((seen.st_mode & kGroupOther) != 0 &&
        ::chmod(path.c_str(), seen.st_mode & 07777 & ~kGroupOther) != 0) {
        return std::unexpected(failure("cannot make the directory private:", path, errno));
    }
    return {};
}

std::expected<void, std::string> make_private_file(const std::string& path) {
    // The mode given here applies only to a file that this call creates. Without O_TRUNC an
    // existing file keeps its contents, and O_NOFOLLOW makes a link at the path an error.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd) {
        return std::unexpected(failure("cannot open", path, errno));
    }
    struct stat seen {};
    if (::fstat(fd.get(), &seen) != 0) {
        return std::unexpected(failure("cannot read", path, errno));
    }
    if (!S_ISREG(seen.st_mode)) {
        return std::unexpected(path + " is not a regular file");
    }
    if (seen.st_uid != ::geteuid()) {
        return std::unexpected(path + " belongs to another user");
    }
    // Compares all permission bits, so a file of 0644 is changed, and so is a new one whose owner
    // bits the umask took.
    if ((seen.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
        ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) {
        return std::unexpected(failure("cannot make the file private:", path, errno));
    }
    return {};
}

namespace {

// nftw takes no context pointer: the count of the calling thread's walk lives here.
thread_local int t_changed = 0;

int restrict_entry(const char* path, const struct stat* seen, int kind, struct FTW* where) {
    // Level 0 is the root itself, whose mode stays as it is. For FTW_NS the stat data is
    // undefined, so this test must come before the next one reads it.
    if (where->level == 0 || kind == FTW_SL || kind == FTW_NS || kind == FTW_DNR) {
        return 0;
    }
    if (seen->st_uid != ::geteuid() || (seen->st_mode & kGroupOther) == 0) {
        return 0;
    }
    // A symbolic link put in the entry's place since the walk read it is left alone.
    if (::fchmodat(AT_FDCWD, path, seen->st_mode & 07777 & ~kGroupOther, AT_SYMLINK_NOFOLLOW) ==
        0) {
        ++t_changed;
    }
    // A nonzero answer would stop nftw, so a failed change also returns 0 and the walk goes on.
    return 0;
}

}  // namespace

int restrict_tree(const std::string& root) {
    // The counter outlives a call, so without this reset a second walk on the same thread would
    // add to the first one's count.
    t_changed = 0;
    ::nftw(root.c_str(), restrict_entry, 16, FTW_PHYS | FTW_MOUNT);
    return t_changed;
}

}  // namespace kelvo::platform
