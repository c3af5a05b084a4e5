#include "src/main/update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/main/base64.h"
#include "src/main/update_files.h"
#include "tests/support/temp_dir.h"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// ---- names, kinds and launches

TEST(InstallerName, IsSanitisedAndMustHaveAKind) {
    const std::string a124(124, 'a');
    struct Case {
        std::string filename;
        std::string expected;  // the kept name, or the error text
        bool ok;
    } cases[] = {
        {"../../folder/Setup.EXE", "Setup.EXE", true},
        {"..\\..\\folder\\Setup.EXE", "Setup.EXE", true},
        {"C:\\Users\\me/Downloads\\kelvo.msi", "kelvo.msi", true},
        {"a b#.msi", "ab.msi", true},
        {"...exe", "unsupported installer kind", false},
        {"setup.exe.", "setup.exe", true},
        {"...", "bad installer name", false},
        {"", "bad installer name", false},
        {"dir/", "bad installer name", false},
        {"s\xC3\xA9tup.exe", "stup.exe", true},
        {"Kelvo-1.2_x86.AppImage", "Kelvo-1.2_x86.AppImage", true},
        {"kelvo.deb", "kelvo.deb", true},
        {"kelvo.zip", "unsupported installer kind", false},
        {"kelvo.exe.zip", "unsupported installer kind", false},
        {a124 + ".exe", a124 + ".exe", true},                // 128 bytes kept
        {"a" + a124 + ".exe", "bad installer name", false},  // 129
        {"#" + a124 + ".exe", a124 + ".exe", true},          // a dropped byte does not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        auto name = sanitise_installer_name(c.filename);
        ASSERT_EQ(name.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *name : name.error(), c.expected);
    }
}

TEST(InstallerLaunch, FollowsTheKindOfTheFileName) {
    auto exe = installer_launch("/tmp/kelvo-update/Setup.EXE");
    EXPECT_EQ(exe.program, "cmd");
    EXPECT_EQ(exe.args, (std::vector<std::string>{"/C", "start", "", "/tmp/kelvo-update/Setup.EXE",
                                                  "/S", "/UPDATE", "/R"}));
    EXPECT_EQ(exe.creation_flags, 0x08000000u);
    auto msi = installer_launch("/u/kelvo.Msi");
    EXPECT_EQ(msi.program, "cmd");
    EXPECT_EQ(msi.args[3], "/u/kelvo.Msi");

    auto image = installer_launch("/u/Kelvo.AppImage");
    EXPECT_EQ(image.program, "/u/Kelvo.AppImage");
    EXPECT_TRUE(image.args.empty());
    EXPECT_EQ(image.creation_flags, 0u);

    for (const char* other : {"/u/kelvo.deb", "/u/kelvo.rpm", "/u/noname"}) {
        SCOPED_TRACE(other);
        auto launch = installer_launch(other);
        EXPECT_EQ(launch.program, "xdg-open");
        EXPECT_EQ(launch.args, std::vector<std::string>{other});
    }
}

// ---- the decoder

std::optional<std::string> decode(std::string_view text) {
    std::vector<std::uint8_t> out(base64_decode_capacity(text.size()));
    auto n = decode_base64_into(text, out);
    if (!n) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(out.data()), *n);
}

TEST(Base64, FollowsTheProgramsOwnRules) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUJ", "AB"},
        {"QQ==QUJD", "A"},
        {"QU\nJD", "ABC"},
        {"\tQ U\r\nJ D ", "ABC"},
        {"QUJD-", std::nullopt},
        {"QUJD_", std::nullopt},
        {"QU.JD", std::nullopt},
        {"QUJD\x80", std::nullopt},
        {std::string("QU\0JD", 5), std::nullopt},
        {"QUJD=-_!\x80", "ABC"},  // nothing after the first "=" counts
        {"=QUJD", ""},
        {"", ""},
        {"Q", ""},  // six bits: no whole byte
        {"QUJDQUJDQUJDQUJD", "ABCABCABCABC"},
        {"QUJDQUJDQU\nJDQUJD", "ABCABCABCABC"},
        {"QUJDQUJDQUJDQU-D", std::nullopt},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(decode(c.text), c.bytes);
    }
}

// The symbol-at-a-time reading of the rules, against which the fast path is checked.
std::optional<std::string> reference_decode(std::string_view text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t held = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            continue;
        }
        auto at = alphabet.find(c);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        held = (held << 6) | static_cast<std::uint32_t>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((held >> bits) & 0xff));
        }
    }
    return out;
}

TEST(Base64, AgreesWithTheRulesOnRandomTexts) {
    std::mt19937 random(12);
    const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string noise = "\t\n\r =-_.";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 200, 'A');
        for (char& c : text) {
            c = symbols[random() % symbols.size()];
        }
        // Some texts get a few skipped bytes, an "=" or a bad byte somewhere.
        int extra = static_cast<int>(random() % 4);
        for (int k = 0; k < extra && !text.empty(); ++k) {
            text[random() % text.size()] = noise[random() % noise.size()];
        }
        SCOPED_TRACE(text);
        ASSERT_EQ(decode(text), reference_decode(text));
    }
}

// ---- progress

TEST(UpdateProgress, PercentRoundsHalfAwayFromZeroAndStopsAt100) {
    struct Case {
        std::uint64_t received, total;
        std::int32_t percent;
    } cases[] = {
        {3, 0, -1},  {0, 0, -1},       {5, 1000, 1},    {4, 1000, 0},
        {4, 3, 100}, {3, 3, 100},      {1, 3, 33},      {2, 3, 67},
        {0, 7, 0},   {995, 1000, 100}, {994, 1000, 99}, {UINT64_MAX, 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.received) + "/" + std::to_string(c.total));
        EXPECT_EQ(update_percent(c.received, c.total), c.percent);
    }
}

TEST(UpdateProgress, IsCompactJsonInMemberOrder) {
    EXPECT_EQ(update_progress_json({3, 0, -1}), R"({"received":3,"total":0,"percent":-1})");
    EXPECT_EQ(update_progress_json({UINT64_MAX, 10, 100}),
              R"({"received":18446744073709551615,"total":10,"percent":100})");
}

// ---- the commands, in a temp directory of their own

std::string file_text(const fs::path& path) {
    return test::read_text_file(path).value_or("<missing>");
}

class UpdateCommands : public testing::Test {
protected:
    void SetUp() override {
        m_env.set("TMPDIR", m_temp.path().string());
        m_dir = m_temp / "kelvo-update";
        m_bin = m_temp / "bin";
        fs::create_directory(m_bin);
    }
    // A fake program in the directory that the tests put on PATH: appends its arguments to the
    // call log, one line a run.
    void fake_program(const std::string& name) {
        auto path = m_bin / name;
        std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> '" << (m_temp / "calls.log").string()
                            << "'\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    std::vector<std::string> calls(size_t at_least) {
        std::vector<std::string> lines;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            lines.clear();
            std::ifstream in(m_temp / "calls.log");
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            if (lines.size() >= at_least) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    TempDir m_temp;
    ScopedEnv m_env;
    fs::path m_dir;
    fs::path m_bin;
    UpdateSlot m_slot;
};

TEST_F(UpdateCommands, ChunkAndInstallBeforeAnyBegin) {
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD").error(), "no download in progress");
    EXPECT_EQ(start_update_installer(m_slot).error(), "no download in progress");
    // A bad chunk is refused before the slot is even looked at.
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD-").error(), "bad base64");
}

TEST_F(UpdateCommands, BeginMakesAPrivateFileAndChunksAppendToIt) {
    auto path = kelvo_update_begin(m_slot, "../../folder/Setup.EXE", std::nullopt);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (m_dir / "Setup.EXE").string());
    struct stat st {};
    ASSERT_EQ(::lstat(m_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(file_text(*path), "");

    struct Step {
        std::string data;
        std::uint64_t received;  // after the chunk
        std::string contents;
    } steps[] = {
        {"QUJD", 3, "ABC"},
        {"QQ==QUJD", 4, "ABCA"},
        {"QU\nJD", 7, "ABCAABC"},
        {"", 7, "ABCAABC"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.data);
        auto progress = append_update_chunk(m_slot, step.data);
        ASSERT_TRUE(progress) << progress.error();
        EXPECT_EQ(*progress, (UpdateProgress{step.received, 0, -1}));
        EXPECT_EQ(file_text(*path), step.contents);
    }
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD_").error(), "bad base64");
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD").value().received, 10u);

    // A second begin truncates the file and counts from 0 again.
    ASSERT_TRUE(kelvo_update_begin(m_slot, "Setup.EXE", 6));
    EXPECT_EQ(file_text(*path), "");
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD").value(), (UpdateProgress{3, 6, 50}));
}

TEST_F(UpdateCommands, BeginFailuresLeaveTheSlotAlone) {
    ASSERT_TRUE(kelvo_update_begin(m_slot, "first.deb", std::nullopt));
    EXPECT_EQ(kelvo_update_begin(m_slot, "...", 5).error(), "bad installer name");
    EXPECT_EQ(kelvo_update_begin(m_slot, "x.tar", 5).error(), "unsupported installer kind");
    // A temp directory that is no directory: the system's text.
    ASSERT_TRUE(test::write_text_file(m_temp / "file", "x"));
    {
        ScopedEnv env;
        env.set("TMPDIR", (m_temp / "file").string());
        EXPECT_EQ(kelvo_update_begin(m_slot, "second.deb", 5).error(),
                  "Not a directory (os error 20)");
    }
    ASSERT_TRUE(append_update_chunk(m_slot, "QUJD"));
    EXPECT_EQ(file_text(m_dir / "first.deb"), "ABC");
}

TEST_F(UpdateCommands, PercentAndTheSizeChecksOfInstall) {
    fake_program("xdg-open");
    m_env.set("PATH", m_bin.string());

    // Announced 3, received 4: 100 percent, then "size mismatch".
    ASSERT_TRUE(kelvo_update_begin(m_slot, "k.deb", 3));
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD").value(), (UpdateProgress{3, 3, 100}));
    EXPECT_EQ(append_update_chunk(m_slot, "QQ").value(), (UpdateProgress{4, 3, 100}));
    EXPECT_EQ(start_update_installer(m_slot).error(), "size mismatch");

    // 1000 announced: 5 bytes are 0.5 percent, which rounds up; 4 bytes round down.
    ASSERT_TRUE(kelvo_update_begin(m_slot, "k.deb", 1000));
    EXPECT_EQ(append_update_chunk(m_slot, "QUJDRA").value().percent, 0);  // 4 bytes
    EXPECT_EQ(append_update_chunk(m_slot, "QQ").value().percent, 1);      // 5 bytes

    // Nothing received, or the file changed behind our back: "incomplete download".
    ASSERT_TRUE(kelvo_update_begin(m_slot, "k.deb", std::nullopt));
    EXPECT_EQ(start_update_installer(m_slot).error(), "incomplete download");
    ASSERT_TRUE(append_update_chunk(m_slot, "QUJD"));
    ASSERT_TRUE(test::write_text_file(m_dir / "k.deb", "ABCD"));
    EXPECT_EQ(start_update_installer(m_slot).error(), "incomplete download");
    fs::remove(m_dir / "k.deb");
    EXPECT_EQ(start_update_installer(m_slot).error(), "incomplete download");
    // A chunk does not create a deleted file again.
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD").error(),
              "No such file or directory (os error 2)");
    EXPECT_TRUE(calls(0).empty());
}

TEST_F(UpdateCommands, InstallStartsTheInstallerEveryTimeItIsAsked) {
    fake_program("xdg-open");
    m_env.set("PATH", m_bin.string());
    auto path = kelvo_update_begin(m_slot, "Kelvo.deb", 3);
    ASSERT_TRUE(path);
    ASSERT_TRUE(append_update_chunk(m_slot, "QUJD"));
    EXPECT_EQ(start_update_installer(m_slot), *path);
    EXPECT_EQ(calls(1), std::vector<std::string>{*path});
    EXPECT_EQ(start_update_installer(m_slot), *path);
    EXPECT_EQ(calls(2), (std::vector<std::string>{*path, *path}));
}

TEST_F(UpdateCommands, AnAppImageGetsItsExecuteBitAndRunsItself) {
    m_env.set("PATH", m_bin.string() + ":/usr/bin:/bin");
    const std::string log = (m_temp / "calls.log").string();
    // The installer is a shell script that records that it ran.
    const std::string script = "#!/bin/sh\necho ran \"$#\" >> '" + log + "'\n";
    std::string encoded;
    {
        static const char* alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::uint32_t held = 0;
        int bits = 0;
        for (unsigned char c : script) {
            held = (held << 8) | c;
            bits += 8;
            while (bits >= 6) {
                bits -= 6;
                encoded.push_back(alphabet[(held >> bits) & 63]);
            }
        }
        if (bits > 0) {
            encoded.push_back(alphabet[(held << (6 - bits)) & 63]);
        }
    }
    auto path = kelvo_update_begin(m_slot, "Kelvo.AppImage", script.size());
    ASSERT_TRUE(path);
    ASSERT_TRUE(append_update_chunk(m_slot, encoded));
    ASSERT_EQ(file_text(*path), script);
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0100, 0u);  // a downloaded file has no execute bit
    EXPECT_EQ(start_update_installer(m_slot), *path);
    EXPECT_EQ(calls(1), std::vector<std::string>{"ran 0"});
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UpdateCommands, AnExeNeedsCmdWhichThisSystemLacks) {
    m_env.set("PATH", m_bin.string());
    ASSERT_TRUE(kelvo_update_begin(m_slot, "Setup.exe", std::nullopt));
    ASSERT_TRUE(append_update_chunk(m_slot, "QUJD"));
    EXPECT_EQ(start_update_installer(m_slot).error(),
              "Failed to start installer: No such file or directory (os error 2)");
}

TEST_F(UpdateCommands, ALinkPlantedInTheDirectoryIsNotFollowed) {
    fs::create_directory(m_dir);
    fs::permissions(m_dir, fs::perms::owner_all);
    const auto victim = m_temp / "victim";
    ASSERT_TRUE(test::write_text_file(victim, "keep"));
    fs::create_symlink(victim, m_dir / "Setup.deb");
    EXPECT_EQ(kelvo_update_begin(m_slot, "Setup.deb", std::nullopt).error(),
              "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(file_text(victim), "keep");

    // A link that appears after the begin is not written through either.
    ASSERT_TRUE(kelvo_update_begin(m_slot, "Other.deb", std::nullopt));
    fs::remove(m_dir / "Other.deb");
    fs::create_symlink(victim, m_dir / "Other.deb");
    EXPECT_FALSE(append_update_chunk(m_slot, "QUJD"));
    EXPECT_EQ(file_text(victim), "keep");
    EXPECT_EQ(start_update_installer(m_slot).error(), "incomplete download");
}

TEST_F(UpdateCommands, ALinkedOrForeignUpdateDirectoryIsRefused) {
    const auto elsewhere = m_temp / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, m_dir);
    EXPECT_EQ(kelvo_update_begin(m_slot, "Setup.deb", std::nullopt).error(),
              "the directory is a symbolic link");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(m_dir);

    // Our own directory with loose permissions is made private again.
    fs::create_directory(m_dir);
    fs::permissions(m_dir, fs::perms::all);
    ASSERT_TRUE(kelvo_update_begin(m_slot, "Setup.deb", std::nullopt));
    struct stat st {};
    ASSERT_EQ(::lstat(m_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "a directory of another user needs root";
    }
    ASSERT_EQ(::chown(m_dir.c_str(), 65534, 65534), 0);
    EXPECT_EQ(kelvo_update_begin(m_slot, "Setup.deb", std::nullopt).error(),
              "the directory belongs to another user");
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD").error(), "the directory belongs to another user");
}

TEST_F(UpdateCommands, AnExceptionUnderTheLockPoisonsTheSlot) {
    ASSERT_TRUE(kelvo_update_begin(m_slot, "Setup.deb", std::nullopt));
    try {
        auto state = m_slot.lock();
        ASSERT_TRUE(state);
        (*state)->received = 99;  // half-way through an update of the state
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(kelvo_update_begin(m_slot, "Setup.deb", std::nullopt).error(), "state poisoned");
    EXPECT_EQ(append_update_chunk(m_slot, "QUJD").error(), "state poisoned");
    EXPECT_EQ(start_update_installer(m_slot).error(), "state poisoned");
    // The lock itself was released on every path.
    EXPECT_FALSE(m_slot.lock());
}

TEST(UpdateSlotLock, AnOrdinaryReturnDoesNotPoison) {
    UpdateSlot slot;
    {
        auto state = slot.lock();
        ASSERT_TRUE(state);
        (*state)->total = 5;
    }
    auto again = slot.lock();
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->total, 5u);
}

}  // namespace
}  // namespace kelvo::app
