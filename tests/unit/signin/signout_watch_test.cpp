/*
 * Checks how a sign-out recorded in the stamp file reaches a web view. Each test first sets
 * last_seen_signout_stamp(), which outlives a single check, then writes a stamp and runs a check
 * against a RecordingView. A stamp above the last seen one leads to a wipe, and the result says
 * whether the view is still there. The last test runs the whole watcher loop.
 */
#include "shared-signin/src/signout_watch.h"

#include "shared-signin/src/signout_stamp.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::signin {
namespace {

// Records what a check asked of the web view.
class RecordingView : public SignoutView {
public:
    bool wipe_and_load(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        loads.push_back(address);
        return present;
    }
    bool wipe() override {
        std::lock_guard lock(m_mutex);
        ++bare_wipes;
        return present;
    }
    bool alive() override {
        std::lock_guard lock(m_mutex);
        ++sign_of_life;
        // The count drops after the comparison, so 2 gives true, true and then false. An absent
        // view uses up no life.
        return present && (lives_left < 0 || lives_left-- > 0);
    }

    // Guards the fields while the methods run. The tests read them without it, after the checked
    // call has returned.
    std::mutex m_mutex;
    std::vector<std::string> loads;
    int bare_wipes = 0;
    int sign_of_life = 0;
    bool present = true;
    int lives_left = -1;  // negative: never gone
};

class SignoutCheck : public ::testing::Test {
protected:
    void stamp(std::int64_t value) { ASSERT_TRUE(write_signed_out_at(dir.path(), value)); }
    test::TempDir dir;
    RecordingView view;
    const std::string start = "https://app.kelvo.io/app/x?y=1";
};

TEST_F(SignoutCheck, ANewerStampWipesAndLoadsTheStartAddressOnce) {
    (void)last_seen_signout_stamp().exchange(100);
    stamp(101);
    EXPECT_TRUE(check_signed_out_elsewhere(view, start, dir.path()));
    EXPECT_EQ(view.loads, std::vector<std::string>{start});
    EXPECT_EQ(last_seen_signout_stamp().load(), 101);
    // The same stamp again, and an older one, do nothing but the sign of life.
    EXPECT_TRUE(check_signed_out_elsewhere(view, start, dir.path()));
    stamp(50);
    EXPECT_TRUE(check_signed_out_elsewhere(view, start, dir.path()));
    EXPECT_EQ(view.loads.size(), 1u);
    // The first check loaded the address and did not ask alive(), so only the two later ones
    // count.
    EXPECT_EQ(view.sign_of_life, 2);
    // The older stamp of 50 must not lower this value, or 101 would count as new again.
    EXPECT_EQ(last_seen_signout_stamp().load(), 101);
}

TEST_F(SignoutCheck, AMissingOrBrokenStampFileIsNoSignOut) {
    (void)last_seen_signout_stamp().exchange(0);
    EXPECT_TRUE(check_signed_out_elsewhere(view, start, dir.path() / "missing"));
    // The letter makes the stamp read as 0, which is not above the last seen 0.
    ASSERT_TRUE(test::write_text_file(dir / kSignedOutAtName, "12x\n"));
    EXPECT_TRUE(check_signed_out_elsewhere(view, start, dir.path()));
    EXPECT_TRUE(view.loads.empty());
}

TEST_F(SignoutCheck, AStartAddressThatDoesNotParseIsOnlyWiped) {
    (void)last_seen_signout_stamp().exchange(0);
    stamp(7);
    EXPECT_TRUE(check_signed_out_elsewhere(view, "not an address", dir.path()));
    EXPECT_TRUE(view.loads.empty());
    EXPECT_EQ(view.bare_wipes, 1);
    // Unlike a load, a bare wipe comes with a call to alive() in the same check.
    EXPECT_EQ(view.sign_of_life, 1);
}

TEST_F(SignoutCheck, AGoneWebViewEndsTheWatch) {
    (void)last_seen_signout_stamp().exchange(0);
    view.present = false;
    EXPECT_FALSE(check_signed_out_elsewhere(view, start, dir.path()));
    stamp(9);
    // With a newer stamp it is the failed wipe, not the missing sign of life, that reports the
    // view as gone.
    EXPECT_FALSE(check_signed_out_elsewhere(view, start, dir.path()));
}

TEST_F(SignoutCheck, TheAppsOwnSignOutInFlightIsLeftToItsCommand) {
    (void)last_seen_signout_stamp().exchange(10);
    stamp(20);
    {
        // While this object lives, the pending stamp of 20 against a last seen 10 causes no load.
        OwnSignoutInFlight own;
        EXPECT_TRUE(check_signed_out_elsewhere(view, start, dir.path()));
        EXPECT_TRUE(view.loads.empty());
        // The command records the stamp it caused before it ends.
        (void)last_seen_signout_stamp().exchange(read_signed_out_at(dir.path()));
    }
    // The last seen value is now 20, so nothing is new. Had it stayed at 10, this check would load
    // the start address.
    EXPECT_TRUE(check_signed_out_elsewhere(view, start, dir.path()));
    EXPECT_TRUE(view.loads.empty());
}

TEST_F(SignoutCheck, TheWatcherChecksEachRoundUntilTheWebViewIsGone) {
    test::ScopedEnv env;
    // The watcher is given no directory, so the environment has to lead it to this one.
    env.set("KELVO_SIGNIN_DIR", dir.path().string());
    (void)last_seen_signout_stamp().exchange(0);
    auto shared = std::make_shared<RecordingView>();
    // With the default of -1 the view would never be gone and the call below would not return.
    shared->lives_left = 2;
    signout_watcher_thread(shared, start, std::chrono::milliseconds(1));
    // Two rounds answered alive, the third found the web view gone.
    EXPECT_EQ(shared->sign_of_life, 3);
}

}  // namespace
}  // namespace kelvo::signin
