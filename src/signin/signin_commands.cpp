/*
 * Runs the shared sign-in work that a page asks for and turns its result into one answer. Each
 * spawn function moves its request into a detached task, where the matching command body runs and
 * waits for its blocking job. The state query has no such starter and does its reading on the
 * calling thread. Failures come in two layers, a job that threw and a job that returned an error,
 * and both reach the page as a short text.
 */
#include "src/signin/signin_commands.h"

#include <expected>
#include <string>
#include <utility>

#include "platform/run_time.h"
#include "platform/url/url.h"
#include "shared-signin/src/credential_entry.h"
#include "shared-signin/src/signin_context.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signin_log.h"
#include "shared-signin/src/signin_operations.h"
#include "shared-signin/src/signin_switch.h"
#include "shared-signin/src/signout_stamp.h"
#include "shared-signin/src/signout_watch.h"
#include "shell/window.h"
#include "src/main/own_page.h"
#include "src/main/start_address.h"
#include "src/signin/blocking_job.h"
#include "src/signin/window_signout_view.h"

namespace kelvo::app {
namespace {

using nlohmann::json;
using shell::PageRequest;
using shell::Reply;

constexpr char kNotOwnPage[] = "no";

Reply error_reply(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Whether a record existed, or an error text: false at once when shared sign-in is off.
std::expected<bool, std::string> forget_shared_signin() {
    if (!signin::shared_signin_enabled()) {
        return false;
    }
    // The result is nested: the outer error means that the job threw, the inner one is the error
    // that the job returned. The directory is worked out on this thread and owned by the job.
    auto joined = await_blocking_job(
        [dir = signin::signin_dir()] { return signin::forget_shared_record(dir); });
    if (!joined) {
        return std::unexpected(joined.error());
    }
    if (!*joined) {
        return std::unexpected(std::string(joined->error().word()));
    }
    return **joined;
}

// The body of mint and share: `job` makes the record of the argument `key`.
template <typename Job>
void record_from_argument(const PageRequest& request, std::string_view key, Job job) {
    auto window = shell::take_calling_window(request);
    if (shell::answered_error(request, window)) {
        return;
    }
    auto text = shell::take_text_arg(request, key);
    if (shell::answered_error(request, text)) {
        return;
    }
    // This check follows the arguments, so a request without its key gets the argument error
    // whichever page sent it. It precedes the switch, so a page that is not the application's own
    // gets "no" whether sharing is on or off.
    if (!is_own_panel_page(**window)) {
        shell::answer_page_request(request, error_reply(kNotOwnPage));
        return;
    }
    if (!signin::shared_signin_enabled()) {
        shell::answer_page_request(request, json(false));
        return;
    }
    // The job runs on another thread and therefore owns its directory, text and callable. `*text`
    // is moved from here on and must not be read again.
    auto written = await_blocking_job(
        [dir = signin::signin_dir(), text = std::move(*text), job]() { return job(dir, text); });
    // An empty `written` means that the job threw, an empty `*written` that it returned an error.
    // A success answers true; the value it carries is not looked at.
    if (!written) {
        shell::answer_page_request(request, error_reply(written.error()));
    } else if (!*written) {
        shell::answer_page_request(request, error_reply(written->error().word()));
    } else {
        shell::answer_page_request(request, json(true));
    }
}

// Moves the request into a detached task that runs `body`. Whatever happens inside, the request
// is answered once: a body that throws before answering answers "worker".
void spawn_signin_task(PageRequest request, void (*body)(const PageRequest&)) {
    // The starter may return before the body runs, so the task has to own the request.
    platform::shared_runtime_handle().spawn_task([request = std::move(request), body] {
        try {
            body(request);
        } catch (...) {
            // A body can also throw after it has answered; this test prevents a second answer.
            if (!request.resolver->answered()) {
                shell::answer_page_request(request, error_reply(kJobFailed));
            }
        }
    });
}

}  // namespace

// Blocks until the job has ended, which is why it is started through spawn_mint_task. The lambda
// itself runs on the blocking pool.
void kelvo_signin_mint(const PageRequest& request) {
    record_from_argument(request, "access",
                         [](const std::filesystem::path& dir, const std::string& access) {
                             return signin::mint_shared_record(dir, access);
                         });
}

// Shares the flow of mint; only the argument key and the job differ.
void kelvo_signin_share(const PageRequest& request) {
    record_from_argument(request, "ticket",
                         [](const std::filesystem::path& dir, const std::string& ticket) {
                             return signin::adopt_shared_ticket(dir, ticket);
                         });
}

// Must not use the window or the payload, because spawn_forget_task empties both. A page check
// added here would need that starter changed as well.
void kelvo_signin_forget(const PageRequest& request) {
    auto forgot = forget_shared_signin();
    shell::answer_page_request(request,
                               forgot ? Reply(json(*forgot)) : error_reply(forgot.error()));
}

// The order matters: mark the sign-out as this application's own, forget the record, note the new
// stamp, then clear the web view. The mark lasts until the function returns, on the error path
// too.
void kelvo_signin_forget_here(const PageRequest& request) {
    auto window = shell::take_calling_window(request);
    if (shell::answered_error(request, window)) {
        return;
    }
    if (!is_own_panel_page(**window)) {
        shell::answer_page_request(request, error_reply(kNotOwnPage));
        return;
    }
    // The watcher must not take the stamp of this sign-out for one made elsewhere before it is
    // recorded below.
    signin::OwnSignoutInFlight own_signout;
    auto forgot = forget_shared_signin();
    // An error ends the command with the web view and the noted stamp unchanged. A false result
    // does not: when no record existed or sharing is off, the web view is still cleared.
    if (!forgot) {
        shell::answer_page_request(request, error_reply(forgot.error()));
        return;
    }
    (void)signin::last_seen_signout_stamp().exchange(
        signin::read_signed_out_at(signin::signin_dir()));
    signin::log_signin_line("forget: this app clears its cookies now");
    WindowSignoutView view(*window);
    // Both calls only request the clearing, so the answer below may go out before it has finished.
    // Their results are dropped: the page learns whether a record existed, not whether the
    // clearing began.
    if (url::parse_url(PANEL_START_URL)) {
        (void)view.wipe_and_load(std::string(PANEL_START_URL));
    } else {
        (void)view.wipe();
    }
    shell::answer_page_request(request, json(*forgot));
}

void kelvo_signin_state(const PageRequest& request) {
    auto window = shell::take_calling_window(request);
    if (shell::answered_error(request, window)) {
        return;
    }
    if (!is_own_panel_page(**window)) {
        shell::answer_page_request(request, error_reply(kNotOwnPage));
        return;
    }
    // Stays false when sharing is off, when the load fails and when nothing is stored; the page
    // cannot tell these apart.
    bool signed_in = false;
    if (signin::shared_signin_enabled()) {
        signin::SigninContext context = signin::make_signin_context(signin::signin_dir());
        auto loaded = signin::load_shared_record(context.names);
        signed_in = loaded && loaded->has_value();
    }
    shell::answer_page_request(request, json{{"signed_in", signed_in}});
}

void spawn_mint_task(PageRequest request) {
    spawn_signin_task(std::move(request), kelvo_signin_mint);
}

void spawn_share_task(PageRequest request) {
    spawn_signin_task(std::move(request), kelvo_signin_share);
}

void spawn_forget_task(PageRequest request) {
    // Emptied before the move, so that what they hold does not live as long as the detached task.
    request.payload = json();
    request.window.reset();
    spawn_signin_task(std::move(request), kelvo_signin_forget);
}

void spawn_forget_here_task(PageRequest request) {
    spawn_signin_task(std::move(request), kelvo_signin_forget_here);
}

}  // namespace kelvo::app
