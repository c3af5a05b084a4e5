/*
 * Checks how the sign-in directory is chosen and opened. The first tests change environment
 * variables through ScopedEnv and compare the path or switch that results. The PrivateDir tests
 * work on real directories below a TempDir and read the mode back with stat, so they judge what
 * the system stored and not just what the call reported.
 */
#include "shared-signin/src/signin_dir.h"

#include "shared-signin/src/file_io.h"
#include "shared-signin/src/private_dir.h"
#include "shared-signin/src/signin_switch.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::signin {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(SigninDir, NamesTheUserByTheHashOfHome) {
    ScopedEnv env;
    env.unset("KELVO_SIGNIN_DIR").set("XDG_RUNTIME_DIR", "/run/user/1000");
    env.unset("HOME");
    EXPECT_EQ(signin_dir(), "/run/user/1000/kelvo-signin-84222325");
    // The runtime directory stays the same through the test, so a change in the result can only
    // come from HOME.
    env.set("HOME", "abc");
    EXPECT_EQ(signin_dir(), "/run/user/1000/kelvo-signin-0541574b");
    // A HOME that is not valid text counts as none.
    env.set("HOME", "\xff");
    EXPECT_EQ(signin_dir(), "/run/user/1000/kelvo-signin-84222325");
    EXPECT_EQ(signin_dir_name(""), "kelvo-signin-84222325");
}

TEST(SigninDir, TakesTheConfiguredDirectoryAsItIs) {
    ScopedEnv env;
    // XDG_RUNTIME_DIR is set as well, to show that the configured directory wins. It comes back
    // with its trailing slash and without a hashed name below it.
    env.set("KELVO_SIGNIN_DIR", "/some/where/").set("XDG_RUNTIME_DIR", "/run/user/1");
    EXPECT_EQ(signin_dir(), "/some/where/");
    env.set("KELVO_SIGNIN_DIR", "");
    env.set("HOME", "abc");
    EXPECT_EQ(signin_dir(), "/run/user/1/kelvo-signin-0541574b");
}

TEST(SigninDir, FallsBackToTheTempDirectory) {
    ScopedEnv env;
    env.unset("KELVO_SIGNIN_DIR").set("XDG_RUNTIME_DIR", "").set("HOME", "abc");
    env.unset("TMPDIR");
    EXPECT_EQ(signin_dir(), "/tmp/kelvo-signin-0541574b");
    // The trailing slash must not be doubled when the name is joined on.
    env.set("TMPDIR", "/var/tmp/");
    EXPECT_EQ(signin_dir(), "/var/tmp/kelvo-signin-0541574b");
    env.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(signin_dir(), "/var/tmp/kelvo-signin-0541574b");
}

TEST(SharedSigninSwitch, IsOffOnlyForZero) {
    // White space around the zero is ignored, including the three-byte ideographic space, but a
    // byte-order mark is not white space and leaves the switch on. Its literal is split because
    // "\xBF0" would be read as one hex escape.
    struct Case {
        // No value means the variable is unset, which is a different case from an empty one.
        std::optional<std::string> value;
        bool enabled;
    } cases[] = {
        {"0", false},
        {" 0 ", false},
        {"0\n", false},
        {"\t0\xe3\x80\x80", false},
        {"00", true},
        {"false", true},
        {"", true},
        {std::nullopt, true},
        {"\xff", true},
        {"\xEF\xBB\xBF"
         "0",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : "unset");
        ScopedEnv env;
        if (c.value) {
            env.set("KELVO_SHARED_SIGNIN", *c.value);
        } else {
            env.unset("KELVO_SHARED_SIGNIN");
        }
        EXPECT_EQ(shared_signin_enabled(), c.enabled);
    }
}

TEST(PrivateDir, CreatesMissingDirectoriesForTheUserAlone) {
    TempDir temp;
    const auto dir = temp / "a" / "b";
    auto fd = open_private_dir(dir, CreateDir::Yes);
    ASSERT_TRUE(fd) << fd.error().message();
    for (const auto& created : {temp / "a", dir}) {
        struct stat st {};
        ASSERT_EQ(::stat(created.c_str(), &st), 0);
        // The mask drops the file type bits. Both levels are checked, since a parent open to
        // others would let them replace the directory below it.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << created;
    }
    // An existing directory is fine.
    EXPECT_TRUE(open_private_dir(dir, CreateDir::Yes));
    EXPECT_FALSE(open_private_dir(temp / "missing", CreateDir::No));
}

TEST(PrivateDir, ClosesADirectoryOfOursThatOthersMayUse) {
    TempDir temp;
    // Each mode gives group or others some access. 02770 also carries the set-group-ID bit, which
    // is why the check below masks with 07777.
    for (const mode_t mode : {0777, 0750, 0701, 02770}) {
        for (const CreateDir create : {CreateDir::Yes, CreateDir::No}) {
            const auto dir = temp / ("open-" + std::to_string(mode) + "-" +
                                     std::to_string(static_cast<int>(create)));
            std::filesystem::create_directory(dir);
            // The mode is set separately because the umask would take bits away from a newly
            // created directory.
            ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
            auto fd = open_private_dir(dir, create);
            ASSERT_TRUE(fd) << fd.error().message();
            struct stat st {};
            ASSERT_EQ(::stat(dir.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
        }
    }
}

TEST(PrivateDir, RefusesASymbolicLinkAndAFileInTheWay) {
    TempDir temp;
    std::filesystem::create_directory(temp / "real");
    // The link leads to a usable directory, so only the link itself can be the reason for the
    // refusal.
    std::filesystem::create_directory_symlink(temp / "real", temp / "link");
    auto linked = open_private_dir(temp / "link", CreateDir::Yes);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), make_error_code(FileIoError::SymbolicLink));

    ASSERT_TRUE(test::write_text_file(temp / "file", "x"));
    EXPECT_FALSE(open_private_dir(temp / "file", CreateDir::Yes));
    EXPECT_FALSE(open_private_dir(temp / "file" / "below", CreateDir::Yes));
}

TEST(PrivateDir, RefusesADirectoryOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a directory of another user needs root";
    }
    TempDir temp;
    const auto dir = temp / "foreign";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    auto opened = open_private_dir(dir, CreateDir::Yes);
    ASSERT_FALSE(opened);
    // Root could open this directory whatever its mode, so the error has to come from a comparison
    // of owners.
    EXPECT_EQ(opened.error(), make_error_code(FileIoError::NotOwned));
}

TEST(WriteFileFully, MakesNoCallForNoBytes) {
    // An invalid descriptor fails any call, so success shows that none was made.
    EXPECT_TRUE(write_file_fully(-1, ""));
    auto failed = write_file_fully(-1, "x");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::error_code(EBADF, std::system_category()));
}

}  // namespace
}  // namespace kelvo::signin
