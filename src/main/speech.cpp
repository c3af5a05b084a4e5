#include "src/main/speech.h"

#include "platform/process.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace kelvo::app {
namespace {

constexpr std::string_view kSpeechProgram = "spd-say";
constexpr size_t kMaxCharacters = 400;
constexpr float kMinRate = 0.1f;
constexpr float kMaxRate = 2.0f;
// `which` and `spd-say -C` are waited for on the event-loop thread, which stalls every window
// while they run. They end at once when all is well; one that hangs (a speech daemon that does
// not answer) is killed after this long and counts as failed.
constexpr auto kWaitLimit = std::chrono::seconds(3);

// The probe cache of tts_available. Only the event-loop thread touches it, so it needs no lock.
bool speech_probe_done = false;
bool speech_available = false;

struct CutText {
    std::string text;
    bool blank = true;  // empty or nothing but white space
};

// The first `limit` characters of `text`, with ill-formed sequences replaced by U+FFFD, and
// whether they hold anything but Unicode white space.
CutText first_characters(std::string_view text, size_t limit) {
    CutText cut;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    for (size_t count = 0; count < limit && i < text.size(); ++count) {
        const size_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, text.size(), c);
        if (c < 0) {
            cut.text += "\xEF\xBF\xBD";
            cut.blank = false;
            continue;
        }
        cut.text.append(text.substr(start, i - start));
        cut.blank = cut.blank && u_isUWhiteSpace(c);
    }
    return cut;
}

// The value of spd-say's "-r" option, -90 to 100. The arithmetic is done in 32-bit floats; a
// value beyond the float range is clamped before the conversion, which would otherwise be
// undefined, and NaN, which no JSON number gives, counts as the default rate.
long rate_argument(double rate) {
    float r = 1.0f;
    if (!std::isnan(rate)) {
        r = static_cast<float>(
            std::clamp(rate, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    }
    r = std::clamp(r, kMinRate, kMaxRate);
    return std::lround((r - 1.0f) * 100.0f);
}

// The part of a language tag before its first "-" or "_": "fa-IR" gives "fa".
std::string_view language_argument(std::string_view lang) {
    return lang.substr(0, lang.find_first_of("-_"));
}

void stop_speaking() {
    (void)platform::run_process_for_status_within({std::string(kSpeechProgram), {"-C"}},
                                                  kWaitLimit);
}

}  // namespace

std::optional<std::string_view> find_speech_engine() {
    auto status = platform::run_process_for_status_within(
        {"which", {std::string(kSpeechProgram)}}, kWaitLimit, platform::ChildOutput::Discard);
    if (status && *status == 0) {
        return kSpeechProgram;
    }
    return std::nullopt;
}

bool tts_available() {
    if (!speech_probe_done) {
        speech_available = find_speech_engine().has_value();
        speech_probe_done = true;
    }
    return speech_available;
}

void tts_stop() {
    if (find_speech_engine()) {
        stop_speaking();
    }
}

std::expected<void, std::string> tts_speak(std::string_view text,
                                           std::optional<std::string_view> lang, double rate) {
    if (!find_speech_engine()) {
        return std::unexpected("no tts backend");
    }
    CutText cut = first_characters(text, kMaxCharacters);
    if (cut.blank) {
        return {};
    }
    stop_speaking();

    platform::ProcessCommand command{std::string(kSpeechProgram), {}};
    command.args = {"-r", std::to_string(rate_argument(rate))};
    if (lang) {
        command.args.emplace_back("-l");
        command.args.emplace_back(language_argument(*lang));
    }
    command.args.emplace_back("--");
    command.args.push_back(std::move(cut.text));
    return platform::start_process(command, platform::ChildOutput::Discard);
}

}  // namespace kelvo::app
