/*
 * Checks the functions that keep files and directories for their owner alone: make_private_dir(),
 * make_private_file() and restrict_tree(). The tests work on real files in a temporary directory,
 * give them known modes, and read the result back through mode_of(). They also check what must
 * stay untouched: existing parents, file contents, link targets and refused paths.
 */
#include "platform/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// but keeps the set-id and sticky bits. A path that cannot be examined gives 0.
unsigned mode_of(const fs::path& path) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0) {
        return 0;
    }
    return seen.st_mode & 07777;
}

// Sets the process's umask for one test and puts the earlier one back.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, so one call both sets the new one and saves the old.
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

TEST(PrivateDir, CreatesTheDirectoryAndItsMissingParentsForTheOwnerOnly) {
    test::TempDir temp;
    fs::create_directories(temp / "share");
    fs::permissions(temp / "share", fs::perms(0755));
    // A umask that would take the owner's own bits must not make the directories unusable.
    ScopedUmask mask(0277);
    // A plain mkdir with 0700 would give 0700 & ~0277 = 0500 here, and without write permission an
    // ordinary owner could not create "app" inside "new".
    auto path = temp / "share" / "new" / "app";
    ASSERT_TRUE(make_private_dir(path.string())) << path;
    EXPECT_EQ(mode_of(path), 0700u);
    EXPECT_EQ(mode_of(temp / "share" / "new"), 0700u);
    EXPECT_EQ(mode_of(temp / "share"), 0755u);  // an existing parent stays as it is
    // Again on the existing directory: nothing to do, no failure.
    EXPECT_TRUE(make_private_dir(path.string()));
}

TEST(PrivateDir, AnExistingDirectoryLosesGroupAndOtherPermissions) {
    test::TempDir temp;
    for (unsigned mode : {0755u, 0750u, 0777u, 0701u}) {
        SCOPED_TRACE(mode);
        // The mode appears in decimal, 0755 as dir-493; it only has to keep the names distinct.
        auto path = temp / ("dir-" + std::to_string(mode));
        fs::create_directory(path);
        // An entry inside shows that the directory is changed in place, not replaced.
        fs::create_directory(path / "inside");
        ::chmod(path.c_str(), mode);
        ASSERT_TRUE(make_private_dir(path.string()));
        EXPECT_EQ(mode_of(path), 0700u);
        EXPECT_TRUE(fs::exists(path / "inside"));
    }
}

TEST(PrivateDir, RefusesWhatIsNotADirectoryOrCannotBeMade) {
    test::TempDir temp;
    ASSERT_TRUE(test::write_text_file(temp / "file", "x"));
    struct Case {
        // The second path runs through a regular file, so no directory can be made below it.
        fs::path path;
        std::string error_part;
    } cases[] = {
        {temp / "file", "is not a directory"},
        {temp / "file" / "below", "cannot create the directory"},
        {"", "no directory name given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto made = make_private_dir(c.path.string());
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find(c.error_part), std::string::npos) << made.error();
    }
    EXPECT_EQ(test::read_text_file(temp / "file"), std::optional<std::string>("x"));
}

TEST(PrivateDir, RefusesADirectoryOfAnotherUser) {
    // An ordinary user cannot hand a directory to someone else, so the setup below works only as
    // root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a directory to another user needs root";
    }
    test::TempDir temp;
    auto path = temp / "theirs";
    fs::create_directory(path);
    ::chmod(path.c_str(), 0755);
    // Another owner than the effective user, which is 0 at this point.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    auto made = make_private_dir(path.string());
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find("belongs to another user"), std::string::npos);
    // Refusal must come before any change of mode.
    EXPECT_EQ(mode_of(path), 0755u);
}

TEST(PrivateFile, CreatesAnEmptyFileOrKeepsTheContentsAndMakesIt0600) {
    test::TempDir temp;
    // With an empty umask nothing is masked out, so the 0600 below has to come from the function
    // itself.
    ScopedUmask mask(0);
    ASSERT_TRUE(make_private_file((temp / "new").string()));
    EXPECT_EQ(mode_of(temp / "new"), 0600u);
    EXPECT_EQ(fs::file_size(temp / "new"), 0u);

    // The result is exactly 0600, not just fewer bits: 0400 gains owner write, and 0700 loses
    // owner execute.
    for (unsigned mode : {0644u, 0666u, 0400u, 0700u}) {
        SCOPED_TRACE(mode);
        auto path = temp / ("old-" + std::to_string(mode));
        ASSERT_TRUE(test::write_text_file(path, "stored"));
        ::chmod(path.c_str(), mode);
        ASSERT_TRUE(make_private_file(path.string()));
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(test::read_text_file(path), std::optional<std::string>("stored"));
    }
}

TEST(PrivateFile, NeverFollowsALinkAndRefusesWhatIsNotARegularFile) {
    test::TempDir temp;
    ASSERT_TRUE(test::write_text_file(temp / "target", "x"));
    ::chmod((temp / "target").c_str(), 0644);
    fs::create_symlink(temp / "target", temp / "link");
    // Opening this link for creation would make "missing"; the check at the end shows that it was
    // not made.
    fs::create_symlink(temp / "missing", temp / "dangling");
    fs::create_directory(temp / "dir");
    for (const char* name : {"link", "dangling", "dir"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(make_private_file((temp / name).string()));
    }
    EXPECT_EQ(mode_of(temp / "target"), 0644u);
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST(RestrictTree, TakesGroupAndOtherBitsBelowTheRootWithoutFollowingLinks) {
    test::TempDir temp;
    auto root = temp / "root";
    fs::create_directories(root / "a" / "b");
    ASSERT_TRUE(test::write_text_file(root / "a" / "b" / "store.sqlite", "x"));
    ASSERT_TRUE(test::write_text_file(root / "private", "x"));
    ASSERT_TRUE(test::write_text_file(temp / "outside", "x"));
    // A walk that followed this link would change "outside", which is not below the root.
    fs::create_symlink(temp / "outside", root / "a" / "link");
    ::chmod(root.c_str(), 0755);
    ::chmod((root / "a").c_str(), 0755);
    ::chmod((root / "a" / "b").c_str(), 0775);
    ::chmod((root / "a" / "b" / "store.sqlite").c_str(), 0664);
    ::chmod((root / "private").c_str(), 0600);
    ::chmod((temp / "outside").c_str(), 0644);

    // Counts the entries it changed: a, b and store.sqlite. The file "private" already has 0600,
    // and neither the link nor the root counts.
    EXPECT_EQ(restrict_tree(root.string()), 3);
    EXPECT_EQ(mode_of(root / "a"), 0700u);
    EXPECT_EQ(mode_of(root / "a" / "b"), 0700u);
    EXPECT_EQ(mode_of(root / "a" / "b" / "store.sqlite"), 0600u);
    EXPECT_EQ(mode_of(root / "private"), 0600u);
    EXPECT_EQ(mode_of(temp / "outside"), 0644u);  // reached only through a link
    EXPECT_EQ(mode_of(root), 0755u);              // the root is the caller's to set
    // A second run finds nothing left to change, and a missing root also gives 0.
    EXPECT_EQ(restrict_tree(root.string()), 0);
    EXPECT_EQ(restrict_tree((temp / "missing").string()), 0);
}

}  // namespace
}  // namespace kelvo::platform
