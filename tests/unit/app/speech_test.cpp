#include "src/main/speech.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::app {
namespace {

// One run of a fake program: its name, where its output went ("null" for the null device) and
// its arguments.
struct Call {
    std::string program;
    std::string output;
    std::vector<std::string> args;
};

// Puts fake "which" and "spd-say" programs, and nothing else, on PATH. Each appends one line to a
// log per run; the fake "which" succeeds when the program it is asked for lies beside it.
class SpeechTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-speech-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_log = m_dir / "calls.log";
        if (const char* path = std::getenv("PATH")) {
            m_saved_path = path;
        }
        ::setenv("PATH", m_dir.c_str(), 1);
    }

    void TearDown() override {
        if (m_saved_path) {
            ::setenv("PATH", m_saved_path->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
        std::filesystem::remove_all(m_dir);
    }

    void install(const std::string& name, const std::string& behaviour) {
        const auto path = m_dir / name;
        {
            std::ofstream script(path);
            script << "#!/bin/sh\n"
                   << "us=$(printf '\\037')\n"
                   << "if [ /proc/self/fd/1 -ef /dev/null ] && [ /proc/self/fd/2 -ef /dev/null ]; "
                      "then o=null; else o=other; fi\n"
                   << "line=\"" << name << "$us$o\"\n"
                   << "for a in \"$@\"; do line=\"$line$us$a\"; done\n"
                   << "printf '%s\\n' \"$line\" >> '" << m_log.string() << "'\n"
                   << behaviour << "\n";
        }
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    void install_which() { install("which", "[ -x \"${0%/*}/$1\" ]"); }
    void install_speaker() { install("spd-say", ""); }
    void install_both() {
        install_which();
        install_speaker();
    }
    void uninstall(const std::string& name) { std::filesystem::remove(m_dir / name); }
    void clear_log() { std::filesystem::remove(m_log); }

    std::vector<Call> calls() const {
        std::vector<Call> found;
        std::ifstream log(m_log);
        std::string line;
        while (std::getline(log, line)) {
            std::vector<std::string> fields;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, '\x1f');) {
                fields.push_back(field);
            }
            // A trailing empty argument leaves no field behind the last separator.
            if (line.ends_with('\x1f')) {
                fields.emplace_back();
            }
            Call call;
            call.program = fields.at(0);
            call.output = fields.at(1);
            call.args.assign(fields.begin() + 2, fields.end());
            found.push_back(std::move(call));
        }
        return found;
    }

    // The speech process runs on its own, so its line may come after tts_speak has returned.
    // The limit is generous; this is no timing check.
    std::vector<Call> wait_for_calls(size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto found = calls();
        while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            found = calls();
        }
        return found;
    }

    // Speaks and answers the arguments of the speech process, after checking the probe and the
    // stop that come before it.
    std::vector<std::string> speech_args(std::string_view text,
                                         std::optional<std::string_view> lang, double rate) {
        clear_log();
        auto spoken = tts_speak(text, lang, rate);
        EXPECT_TRUE(spoken.has_value()) << spoken.error();
        const auto found = wait_for_calls(3);
        if (found.size() != 3) {
            ADD_FAILURE() << "expected which, spd-say -C and the speech, got " << found.size()
                          << " runs";
            return {};
        }
        EXPECT_EQ(found[0].program, "which");
        EXPECT_EQ(found[0].args, std::vector<std::string>{"spd-say"});
        EXPECT_EQ(found[0].output, "null");
        EXPECT_EQ(found[1].program, "spd-say");
        EXPECT_EQ(found[1].args, std::vector<std::string>{"-C"});
        EXPECT_EQ(found[2].program, "spd-say");
        EXPECT_EQ(found[2].output, "null");
        return found[2].args;
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_log;
    std::optional<std::string> m_saved_path;
};

std::string repeat(std::string_view piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

TEST_F(SpeechTest, TextIsCutToItsFirst400Characters) {
    install_both();
    struct Case {
        const char* name;
        std::string text;
        std::string spoken;
    };
    const Case cases[] = {
        {"500 two-byte characters", repeat("é", 500), repeat("é", 400)},
        {"exactly 400", repeat("é", 400), repeat("é", 400)},
        {"four-byte characters count once", repeat("\U0001F4E1", 401), repeat("\U0001F4E1", 400)},
        {"blanks around words are kept", "  hi  ", "  hi  "},
        {"a text that looks like an option", "-C", "-C"},
        {"ill-formed UTF-8",
         "a\xff"
         "b",
         "a\uFFFDb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto args = speech_args(c.text, std::nullopt, 1.0);
        EXPECT_EQ(args, (std::vector<std::string>{"-r", "0", "--", c.spoken}));
        if (!args.empty()) {
            EXPECT_EQ(args.back().size(), c.spoken.size());
        }
    }
}

TEST_F(SpeechTest, BlankTextRunsNothing) {
    install_both();
    // The second text is blank only after the cut: the words lie beyond the first 400.
    for (const std::string& text : {std::string("   "), std::string(), repeat(" ", 400) + "words",
                                    std::string("\u00a0\u3000\t\n")}) {
        SCOPED_TRACE(text.size());
        clear_log();
        EXPECT_TRUE(tts_speak(text, "fa-IR", 1.0).has_value());
        const auto found = calls();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].program, "which");
    }
}

TEST_F(SpeechTest, LanguageArgument) {
    install_both();
    struct Case {
        const char* name;
        std::optional<std::string_view> lang;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"region after a dash", "fa-IR", {"-r", "0", "-l", "fa", "--", "salam"}},
        {"region after an underscore", "en_US", {"-r", "0", "-l", "en", "--", "salam"}},
        {"bare language", "de", {"-r", "0", "-l", "de", "--", "salam"}},
        {"empty", "", {"-r", "0", "-l", "", "--", "salam"}},
        {"begins with a dash", "-IR", {"-r", "0", "-l", "", "--", "salam"}},
        {"none", std::nullopt, {"-r", "0", "--", "salam"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speech_args("salam", c.lang, 1.0), c.args);
    }
}

TEST_F(SpeechTest, RateArgument) {
    install_both();
    struct Case {
        double rate;
        const char* argument;
    };
    const Case cases[] = {
        {0.05, "-90"},
        {0.1, "-90"},
        {-1.0, "-90"},
        {3.0, "100"},
        {2.0, "100"},
        {1.0, "0"},
        {0.5, "-50"},
        {1.5, "50"},
        {1.125, "13"},
        {0.875, "-13"},
        {1e300, "100"},
        {-1e300, "-90"},
        // In 32-bit floats (0.435 - 1) * 100 is -56.5 and rounds to -57; in doubles it is -56.
        {0.435, "-57"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto args = speech_args("salam", std::nullopt, c.rate);
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[0], "-r");
        EXPECT_EQ(args[1], c.argument);
    }
}

TEST_F(SpeechTest, StopRunsTheStopCommandAndWaits) {
    install_both();
    tts_stop();
    const auto found = calls();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].program, "which");
    EXPECT_EQ(found[1].program, "spd-say");
    EXPECT_EQ(found[1].args, std::vector<std::string>{"-C"});
}

TEST_F(SpeechTest, WithoutWhichOrWithoutTheSpeechProgramThereIsNoBackend) {
    for (bool with_which : {false, true}) {
        SCOPED_TRACE(with_which ? "which present, spd-say missing" : "which missing");
        uninstall("which");
        uninstall("spd-say");
        if (with_which) {
            install_which();
        } else {
            install_speaker();
        }
        clear_log();
        EXPECT_FALSE(find_speech_engine().has_value());
        auto spoken = tts_speak("salam", "fa", 1.0);
        ASSERT_FALSE(spoken.has_value());
        EXPECT_EQ(spoken.error(), "no tts backend");
        tts_stop();
        for (const auto& call : calls()) {
            EXPECT_EQ(call.program, "which");
        }
    }
}

TEST_F(SpeechTest, SpeechProcessThatCannotStartAnswersTheSystemText) {
    install("which", "exit 0");  // claims a speech program that is not there
    auto spoken = tts_speak("salam", std::nullopt, 1.0);
    ASSERT_FALSE(spoken.has_value());
    EXPECT_NE(spoken.error(), "no tts backend");
    EXPECT_FALSE(spoken.error().empty());
}

// tts_available keeps its first answer for the life of the process, so each case runs in a
// fresh child process of its own. The child exits with 1 when one of its checks failed.
class SpeechProbeCacheTest : public SpeechTest {
protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Runs `body` in a child process that starts this test anew; fails unless every check of
    // the child passed.
    template <typename Body>
    void expect_in_fresh_process(Body body) {
        EXPECT_EXIT(
            {
                body();
                finish_child();
            },
            testing::ExitedWithCode(0), "");
    }

private:
    [[noreturn]] void finish_child() {
        const int code = HasFailure() ? 1 : 0;
        std::filesystem::remove_all(m_dir);
        std::_Exit(code);
    }
};

TEST_F(SpeechProbeCacheTest, FirstAnswerTrueSurvivesRemovingTheProgram) {
    expect_in_fresh_process([this] {
        install_both();
        EXPECT_TRUE(tts_available());
        uninstall("spd-say");
        EXPECT_TRUE(tts_available());
        auto spoken = tts_speak("salam", std::nullopt, 1.0);
        ASSERT_FALSE(spoken.has_value());
        EXPECT_EQ(spoken.error(), "no tts backend");
        clear_log();
        tts_stop();
        EXPECT_EQ(calls().size(), 1u) << "only which may run";
    });
}

TEST_F(SpeechProbeCacheTest, FirstAnswerFalseSurvivesInstallingTheProgram) {
    expect_in_fresh_process([this] {
        EXPECT_FALSE(tts_available());
        install_both();
        EXPECT_FALSE(tts_available());
        EXPECT_EQ(speech_args("salam", std::nullopt, 1.0),
                  (std::vector<std::string>{"-r", "0", "--", "salam"}));
    });
}

}  // namespace
}  // namespace kelvo::app
