#pragma once

// Speech through the external speech program "spd-say", found through PATH with "which". These
// are the bodies of the page commands tts_available, tts_speak and tts_stop; the command dispatch
// reads their arguments. They run on the event-loop thread, one at a time, and wait there for
// "which" and "spd-say -C", which are short: each wait is cut off after 3 seconds, when the
// child is killed and reaped and counts as failed.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::app {

// Runs "which spd-say" with its output on the null device and waits for it. Answers "spd-say"
// when it exits with code 0, nothing when it exits otherwise, cannot be started or runs past
// the time limit.
std::optional<std::string_view> find_speech_engine();

// Whether speech can be used. The first call probes with find_speech_engine and keeps the answer
// for the rest of the process, so installing or removing the speech program later does not
// change it. The cache is process-wide and unguarded: call this on the event-loop thread only.
bool tts_available();

// Stops what is being spoken: probes anew (the cache is not used) and, when the program is
// found, runs "spd-say -C" and waits for it. Its exit status, a failure to start it and a run
// past the time limit are ignored; the command answers null.
void tts_stop();

// Speaks the first 400 characters (Unicode code points) of `text`, started without waiting:
//  - probes anew (the cache is not used); not found -> "no tts backend";
//  - a cut text that is empty or only white space -> success, nothing runs;
//  - otherwise runs "spd-say -C" and waits (its result is ignored), then starts
//    "spd-say -r N [-l L] -- TEXT" with its output on the null device. N is `rate` as a 32-bit
//    float, taken between 0.1 and 2.0, as (r - 1) * 100 rounded half away from zero; L is
//    `lang` up to its first "-" or "_" ("-l" is left out when `lang` is none); TEXT is the cut
//    text, not trimmed. "--" ends the options, so a text that begins with "-" is spoken rather
//    than read as an option.
// A start failure answers the system's text. Ill-formed UTF-8 in `text` is spoken as U+FFFD,
// one character per ill-formed subsequence. The started process is reaped when it ends.
std::expected<void, std::string> tts_speak(std::string_view text,
                                           std::optional<std::string_view> lang, double rate);

}  // namespace kelvo::app
