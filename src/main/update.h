#pragma once

// Self-update: the panel page streams an installer to the shell and asks the shell to start it.
//
// kelvo_update_begin names the file and its expected size, kelvo_update_chunk appends one base64
// piece at a time and reports progress as the page event "kelvo://update-progress", and
// kelvo_update_install checks the file, starts it by its kind and ends the program 900 ms later.
// The three commands run on the event-loop thread and share the application's one UpdateSlot,
// whose lock is never held while the event is emitted or a process is started. Every failure
// answers the error text the page sees.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "shell/page_request.h"
#include "src/main/update_slot.h"

namespace kelvo::shell {
class App;
}

namespace kelvo::app {

inline constexpr std::string_view kUpdateProgressEvent = "kelvo://update-progress";

// The payload of the progress event.
struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::int32_t percent = -1;
    bool operator==(const UpdateProgress&) const = default;
};

// Compact JSON with the members in the order received, total, percent, for example
// {"received":3,"total":0,"percent":-1}.
std::string update_progress_json(const UpdateProgress& progress);

// -1 when total is 0; otherwise received / total * 100 rounded half away from zero, at most 100.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

// The file name of an installer as sent: the text after its last "/" or "\", with only ASCII
// letters, digits, "-", "." and "_" kept and the dots at both ends removed. Fails with "bad
// installer name" when nothing or more than 128 bytes are left, and with "unsupported installer
// kind" when it does not end (ASCII case ignored) with ".exe", ".msi", ".appimage" or ".deb".
std::expected<std::string, std::string> sanitise_installer_name(std::string_view filename);

// How an installer is started, by the ending of its file name (ASCII case ignored): ".exe" and
// ".msi" through `cmd /C start "" PATH /S /UPDATE /R` with no console window; ".appimage" as the
// program itself; anything else through `xdg-open PATH`.
platform::ProcessCommand installer_launch(const std::filesystem::path& path);

// Begins a download: creates (or truncates) the installer file in the update directory, then
// points the slot at it with `total` (none = 0) and nothing received. Answers the file's path.
std::expected<std::string, std::string> kelvo_update_begin(UpdateSlot& slot,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total);

// Decodes one base64 chunk (see base64.h) and appends it to the installer file. Answers the
// progress after it. A bad chunk fails with "bad base64" before the slot is touched. Event-loop
// thread only (the decoder's buffer is the thread's own and reused).
std::expected<UpdateProgress, std::string> append_update_chunk(UpdateSlot& slot,
                                                               std::string_view data);

// append_update_chunk, then the progress event (a failure to emit it is ignored). Answers the
// bytes received since the begin.
std::expected<std::uint64_t, std::string> kelvo_update_chunk(shell::App& app, UpdateSlot& slot,
                                                             std::string_view data);

// Checks the received file (present, not empty, as long as received: else "incomplete download";
// as long as the announced total: else "size mismatch") and starts its installer without waiting,
// its output on the null device. Answers the file's path; a start failure answers "Failed to start
// installer: " and the system's text. The slot is not changed, so a second call starts it again.
std::expected<std::string, std::string> start_update_installer(UpdateSlot& slot);

// start_update_installer, then the exit thread: the program ends about 900 ms later.
std::expected<std::string, std::string> kelvo_update_install(shell::App& app, UpdateSlot& slot);

// Delivers the progress event to the in-process listeners and every web view's page listeners.
std::expected<void, std::string> emit_update_progress(shell::App& app,
                                                      const UpdateProgress& progress);

// The exit thread's body: sleeps 900 ms, then asks the event loop to end with code 0. When the
// loop is gone the process ends with code 0 at once.
void delayed_exit_thread(shell::App& app);

// The page commands: read the arguments, run the command and answer the request. Event-loop
// thread only.
void run_update_begin(const shell::PageRequest& request);
void run_update_chunk(const shell::PageRequest& request);
void run_update_install(const shell::PageRequest& request);

}  // namespace kelvo::app
