#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The page posts speech messages to itself, as the platform's pages do to their parent frame; the
// bridge answers them through the speech commands, which run the fake `which` and `spd-say`.
class Speech : public E2E {
protected:
    void start(bool with_speech) {
        m_log = bin_dir() + "/spd-say.log";
        fake_program("which", "[ \"$1\" = spd-say ] && [ -x \"" + bin_dir() + "/spd-say\" ]");
        if (with_speech) {
            // One line a call: the arguments separated by "|".
            fake_program("spd-say", "(IFS='|'; printf '%s\\n' \"$*\") >> '" + m_log + "'");
        }
        m_platform.set_scenario(R"JS(
window.pongs = 0;
window.addEventListener("message", function (e) {
  if (e.data && e.data.type === "kelvo.tts.pong") { window.pongs++; }
});
window.post = function (m) {
  window.postMessage(m, "*");
  return new Promise(function (r) { setTimeout(function () { r(window.pongs); }, 400); });
};
control("main");
)JS");
        m_shell.emplace(launch({.path_prefix = bin_dir()}));
        ASSERT_EQ(in_page(*m_shell, "1"), json(1)) << m_shell->standard_error();
    }
    std::vector<std::string> calls() {
        std::ifstream in(m_log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The speaking calls, without the "-C" that stops what was spoken before.
    std::vector<std::string> spoken() {
        std::vector<std::string> out;
        for (auto& call : calls()) {
            if (call != "-C") {
                out.push_back(call);
            }
        }
        return out;
    }
    std::string m_log;
    std::optional<ShellProcess> m_shell;
};

TEST_F(Speech, PingIsAnsweredOnceSpeechIsAvailableAndSpeakFollowsTheRules) {
    start(true);
    EXPECT_EQ(in_page(*m_shell, "post({type: 'kelvo.tts.ping'})"), json(1));

    struct Case {
        std::string message;
        std::string expected;  // the speaking call, or empty for none
    } cases[] = {
        {"{type: 'kelvo.tts.speak', text: 'salam', lang: 'en-US', rate: 1.5}",
         "-r|50|-l|en|--|salam"},
        {"{type: 'kelvo.tts.speak', text: '  hi  '}", "-r|0|-l|fa|--|hi"},
        {"{type: 'kelvo.tts.speak', text: 'x', rate: 0}", "-r|0|-l|fa|--|x"},
        {"{type: 'kelvo.tts.speak', text: 'x', rate: 2.5}", "-r|0|-l|fa|--|x"},
        {"{type: 'kelvo.tts.speak', text: 'x', rate: '1.5'}", "-r|0|-l|fa|--|x"},
        {"{type: 'kelvo.tts.speak', text: 'x', rate: 2}", "-r|100|-l|fa|--|x"},
        {"{type: 'kelvo.tts.speak', text: 'x', lang: ''}", "-r|0|-l||--|x"},
        // Cut to 400 first, trimmed after: only spaces are left.
        {"{type: 'kelvo.tts.speak', text: ' '.repeat(400) + 'words'}", ""},
        {"{type: 'kelvo.tts.speak', text: 42}", ""},
        {"{type: 'kelvo.tts.other', text: 'x'}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        size_t before = spoken().size();
        in_page(*m_shell, "post(" + c.message + ")");
        auto now = spoken();
        if (c.expected.empty()) {
            EXPECT_EQ(now.size(), before);
        } else {
            ASSERT_EQ(now.size(), before + 1);
            EXPECT_EQ(now.back(), c.expected);
        }
    }

    // 500 "é": the first 400 are spoken, 800 bytes.
    in_page(*m_shell, "post({type: 'kelvo.tts.speak', text: '\\u00e9'.repeat(500)})");
    auto last = spoken().back();
    std::string expected_text;
    for (int i = 0; i < 400; ++i) {
        expected_text += "\u00e9";
    }
    EXPECT_EQ(last, "-r|0|-l|fa|--|" + expected_text);

    // Stop runs "spd-say -C" because speech is available.
    size_t before = calls().size();
    in_page(*m_shell, "post({type: 'kelvo.tts.stop'})");
    ASSERT_EQ(calls().size(), before + 1);
    EXPECT_EQ(calls().back(), "-C");
}

TEST_F(Speech, NoSpeechProgramMeansNoPongAndNothingSpoken) {
    start(false);
    EXPECT_EQ(in_page(*m_shell, "post({type: 'kelvo.tts.ping'})"), json(0));
    EXPECT_EQ(in_page(*m_shell, "invoke('tts_available', {})"),
              (json{{"ok", true}, {"value", false}}));
    EXPECT_EQ(in_page(*m_shell, "invoke('tts_speak', {text: 'x'})"),
              (json{{"ok", false}, {"error", "no tts backend"}}));
    EXPECT_EQ(in_page(*m_shell, "invoke('tts_stop', {})"),
              (json{{"ok", true}, {"value", nullptr}}));
}

TEST_F(Speech, MessagesFromForeignFramesAreIgnoredAndLocalhostIsTrusted) {
    m_platform.set_page("/speaker", R"HTML(<!doctype html><script>
parent.postMessage({ type: "kelvo.tts.speak", text: location.host }, "*");
</script>)HTML");
    start(true);
    EXPECT_EQ(in_page(*m_shell, "post({type: 'kelvo.tts.ping'})"), json(1));
    auto frame = [&](const std::string& src) {
        return in_page(
            *m_shell, "var f = document.createElement('iframe'); f.src = '" + src +
                          "'; document.body.appendChild(f);"
                          "new Promise(function (r) { setTimeout(function () { r(1); }, 1500); })");
    };
    frame("https://evilkelvo.io/speaker");
    EXPECT_TRUE(spoken().empty());
    frame("https://localhost:8443/speaker");
    frame("https://x.kelvo.io/speaker");
    EXPECT_EQ(spoken(), (std::vector<std::string>{"-r|0|-l|fa|--|localhost:8443",
                                                  "-r|0|-l|fa|--|x.kelvo.io"}));
}

// A `which` or `spd-say -C` that hangs is cut off after a few seconds, killed and reaped, and the
// command goes on as for a failure of that program: the event loop, and so every window, is
// stalled only that long.
TEST_F(E2E, HungWhichAndSpeechStopAreCutOff) {
    const std::string hang_which = bin_dir() + "/which-hangs";
    const std::string log = bin_dir() + "/spd-say.log";
    fake_program("which", "[ -e '" + hang_which + "' ] && exec sleep 600\n[ \"$1\" = spd-say ]");
    fake_program(
        "spd-say",
        "[ \"$1\" = -C ] && exec sleep 600\n(IFS='|'; printf '%s\\n' \"$*\") >> '" + log + "'");
    std::ofstream(hang_which) << "";
    m_platform.set_scenario("control('main');");
    auto shell = launch({.path_prefix = bin_dir()});
    ASSERT_EQ(in_page(shell, "1"), json(1)) << shell.standard_error();

    // A hung `which` counts as no speech program.
    EXPECT_EQ(in_page(shell, "invoke('tts_available', {})"),
              (json{{"ok", true}, {"value", false}}));
    EXPECT_EQ(in_page(shell, "invoke('tts_speak', {text: 'x'})"),
              (json{{"ok", false}, {"error", "no tts backend"}}));

    // With `which` answering, the hung "spd-say -C" is given up and speaking goes on.
    std::filesystem::remove(hang_which);
    EXPECT_EQ(in_page(shell, "invoke('tts_stop', {})"), (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(in_page(shell, "invoke('tts_speak', {text: 'salam'})"),
              (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_TRUE(eventually(
        [&] {
            std::ifstream in(log);
            std::string line;
            std::getline(in, line);
            return line == "-r|0|--|salam";
        },
        10s));

    // Every cut-off child was killed and reaped: none of the program's children is left
    // sleeping or as a zombie.
    std::string children =
        run_command({"ps", "-o", "stat=,comm=", "--ppid", std::to_string(shell.pid())});
    EXPECT_EQ(children.find("sleep"), std::string::npos) << children;
    EXPECT_EQ(children.find("Z"), std::string::npos) << children;
}

}  // namespace
}  // namespace kelvo::e2e

namespace kelvo::e2e {
namespace {

// With Debian's speech-dispatcher and espeak-ng installed, the real `spd-say` is found and
// started; it spawns the speech daemon, which shows in this test's own process namespace.
TEST_F(E2E, RealSpeechProgramSpeaks) {
    if (run_command({"sh", "-c", "command -v spd-say"}).empty()) {
        GTEST_SKIP() << "speech-dispatcher is not installed";
    }
    m_platform.set_scenario("control('main');");
    auto shell = launch();
    EXPECT_EQ(in_page(shell, "invoke('tts_available', {})"),
              (nlohmann::json{{"ok", true}, {"value", true}}));
    EXPECT_EQ(in_page(shell, "invoke('tts_speak', {text: 'salam', lang: 'fa-IR'})"),
              (nlohmann::json{{"ok", true}, {"value", nullptr}}));
    EXPECT_TRUE(eventually(
        [] {
            return !run_command({"pgrep", "-x", "speech-dispatch"}).empty();
        },
        std::chrono::seconds(10)));
}

}  // namespace
}  // namespace kelvo::e2e
