#include "shared-signin/src/signout_watch.h"

#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signin_log.h"
#include "shared-signin/src/signout_stamp.h"

#include "platform/url/url.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace kelvo::signin {
namespace {

std::atomic<int> g_own_signouts{0};

}  // namespace

LastSeenSignoutStamp& last_seen_signout_stamp() {
    static LastSeenSignoutStamp stamp;
    return stamp;
}

OwnSignoutInFlight::OwnSignoutInFlight() {
    g_own_signouts.fetch_add(1);
}

OwnSignoutInFlight::~OwnSignoutInFlight() {
    g_own_signouts.fetch_sub(1);
}

bool check_signed_out_elsewhere(SignoutView& view, std::string_view start_address,
                                const std::filesystem::path& dir) {
    const std::int64_t stamp = read_signed_out_at(dir);
    LastSeenSignoutStamp& seen = last_seen_signout_stamp();
    // Two checks that both see a new stamp may both act; a wipe and a reload more do no harm.
    if (g_own_signouts.load() == 0 && stamp > seen.load()) {
        (void)seen.exchange(stamp);
        log_signin_line(
            "signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
        if (url::parse_url(start_address)) {
            return view.wipe_and_load(std::string(start_address));
        }
        (void)view.wipe();
    }
    return view.alive();
}

bool check_signed_out_elsewhere(SignoutView& view, std::string_view start_address) {
    return check_signed_out_elsewhere(view, start_address, signin_dir());
}

void signout_watcher_thread(std::shared_ptr<SignoutView> view, std::string start_address,
                            std::chrono::milliseconds interval) {
    try {
        do {
            std::this_thread::sleep_for(interval);
        } while (check_signed_out_elsewhere(*view, start_address));
    } catch (...) {
        // Nothing may leave a thread's body; a watcher that fails just ends.
    }
}

bool start_signout_watcher(std::shared_ptr<SignoutView> view, std::string start_address) {
    try {
        std::thread watcher([view = std::move(view), start = std::move(start_address)]() mutable {
            // A name tells the thread apart in a debugger, top or a thread count.
            pthread_setname_np(pthread_self(), "signout-watch");
            signout_watcher_thread(std::move(view), std::move(start));
        });
        watcher.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace kelvo::signin
