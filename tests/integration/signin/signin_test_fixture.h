#pragma once

// Shared pieces of the sign-in integration tests.

#include "shared-signin/src/credential_entry.h"
#include "shared-signin/src/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::signin::testing {

struct HelperRun {
    int exit_status = -1;
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

// Runs signin_test_helper with `args` and waits for it.
HelperRun run_helper(const std::vector<std::string>& args);

// The wall clock now, moved by `offset`, as a file time.
std::timespec wall_clock_plus(std::chrono::nanoseconds offset);

// Sets the last-write time of `path` (not following a link) to exactly `time`.
void set_modified_time(const std::filesystem::path& path, const std::timespec& time);

// A sign-in client that trusts the test CA, with a short total time-out so that failures are
// quick.
SigninHttpClient test_client(std::chrono::milliseconds total_timeout = std::chrono::seconds(3));

// Tests that use the credential store. They insist on the private keyring of
// run-with-keyring.sh and start with no entry.
class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    VaultEntryNames names = vault_entry_names();
};

}  // namespace kelvo::signin::testing
