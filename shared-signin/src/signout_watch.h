#pragma once

// The sign-out watcher: notices a sign-out everywhere made by a sibling app (or by another process
// of this one) through the sign-out stamp, and then clears the main web view's browsing data and
// loads the start address again, so that the page shows its sign-in wall.
//
// The check runs every 1.5 s on a thread of its own and each time the main window gains the
// focus. The sign-in reaches the web view only through SignoutView, which the program passes in.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo::signin {

// The newest sign-out stamp that this process has acted on or caused; 0 at start. It is only ever
// replaced by an atomic exchange and read by an atomic load. Its writers: the start-up sign-in
// (once, before it takes the lock), the forget-here command after its own sign-out, and each
// check that acts on a newer stamp.
class LastSeenSignoutStamp {
public:
    std::int64_t load() const { return m_value.load(); }
    // Stores `stamp` and answers the value it replaced.
    std::int64_t exchange(std::int64_t stamp) { return m_value.exchange(stamp); }

private:
    std::atomic<std::int64_t> m_value{0};
};

// The one process-wide value. Any thread.
LastSeenSignoutStamp& last_seen_signout_stamp();

// Marks a sign-out of this app's own that will be recorded in last_seen_signout_stamp when it
// ends (the forget-here command). While one is in flight the checks leave the stamp alone: the
// sign-out writes the new stamp some moments before the command records it, and a check in
// between would take this app's own sign-out for one made elsewhere. Any thread.
class OwnSignoutInFlight {
public:
    OwnSignoutInFlight();
    ~OwnSignoutInFlight();
    OwnSignoutInFlight(const OwnSignoutInFlight&) = delete;
    OwnSignoutInFlight& operator=(const OwnSignoutInFlight&) = delete;
};

// What a check needs of the main web view. The calls may come from any thread.
class SignoutView {
public:
    virtual ~SignoutView() = default;
    // Clears all browsing data of the web view, then loads `address` in it (also when clearing
    // failed). Answers whether the web view took the request; false when it is gone.
    virtual bool wipe_and_load(const std::string& address) = 0;
    // Clears all browsing data without loading anything; answers as above.
    virtual bool wipe() = 0;
    // A sign of life: true while the web view can answer for its current address.
    virtual bool alive() = 0;
};

// How long the watcher waits before each check, its first one included.
inline constexpr std::chrono::milliseconds kSignoutCheckInterval{1500};

// One check against the stamp in `dir`: when it is greater than last_seen_signout_stamp, records
// it (by exchange), prints "signed out elsewhere: clearing this app's cookies and showing the
// sign-in wall", clears the web view's data and loads `start_address` (when it parses as an
// address), answering whether the web view took that. Otherwise, and when the start address does
// not parse, answers the web view's sign of life. Any thread.
bool check_signed_out_elsewhere(SignoutView& view, std::string_view start_address,
                                const std::filesystem::path& dir);
// The same on signin_dir().
bool check_signed_out_elsewhere(SignoutView& view, std::string_view start_address);

// The watcher thread's body: sleeps `interval`, checks, and repeats until a check answers false;
// then drops `view` and ends.
void signout_watcher_thread(std::shared_ptr<SignoutView> view, std::string start_address,
                            std::chrono::milliseconds interval = kSignoutCheckInterval);

// Starts signout_watcher_thread on a new thread that nobody joins; it ends by itself. Answers
// false when the thread cannot be started.
bool start_signout_watcher(std::shared_ptr<SignoutView> view, std::string start_address);

}  // namespace kelvo::signin
