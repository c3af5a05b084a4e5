/*
 * Starts the helper process, sets file times, builds HTTP clients that trust the test CA and keeps
 * the credential entry empty around each keyring test. Problems are reported as GoogleTest
 * failures, so callers get no error value to check.
 */
#include "signin_test_fixture.h"

#include "tests/support/private_keyring.h"
#include "tests/support/test_ca.h"

#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kelvo::signin::testing {

HelperRun run_helper(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    auto output = platform::run_process_for_output({KELVO_SIGNIN_TEST_HELPER, args});
    HelperRun run;
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (!output) {
        ADD_FAILURE() << "cannot start the helper: " << output.error();
        // The exit status is still -1 here, so a caller's check of it fails as well.
        return run;
    }
    run.exit_status = output->exit_status;
    run.out = output->standard_output;
    run.err = output->standard_error;
    return run;
}

std::timespec wall_clock_plus(std::chrono::nanoseconds offset) {
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto total =
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + offset;
    // Flooring keeps the nanoseconds from 0 to 999,999,999 even before 1970: a total of -0.3 s
    // becomes -1 s plus 700,000,000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(total);
    return {static_cast<std::time_t>(seconds.count()),
            static_cast<long>((total - seconds).count())};
}

void set_modified_time(const std::filesystem::path& path, const std::timespec& time) {
    const std::timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

SigninHttpClient test_client(std::chrono::milliseconds total_timeout) {
    HttpClientOptions options = signin_http_client_options();
    options.total_timeout = total_timeout;
    options.ca_file = test::test_ca().ca_file();
    return SigninHttpClient::create(options);
}

void KeyringTest::SetUp() {
    // This must come before the delete, which would otherwise remove the entry from the user's own
    // keyring.
    ASSERT_TRUE(test::in_private_keyring())
        << "run this test through ctest, which starts it inside run-with-keyring.sh";
    ASSERT_TRUE(delete_vault_entry(names));
}

void KeyringTest::TearDown() {
    // TearDown also runs after SetUp has failed, so the keyring is checked again.
    if (test::in_private_keyring()) {
        (void)delete_vault_entry(names);
    }
}

}  // namespace kelvo::signin::testing
