// Exceptions thrown by the program's own code where the shell calls it from the event loop: each
// is caught, and the page's call is answered.

#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The helper program is looked for beside the running test's own executable, so the working
// directory does not matter.
std::string guard_host() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "guard_host").string();
}

TEST_F(E2E, EveryCallIsAnsweredWhenTheProgramsCodeThrows) {
    auto host = launch({.program = guard_host()});
    auto report = report_from(host, std::chrono::seconds(30));
    // Without a report the optional is empty, so the test must stop here before the lines below
    // dereference it.
    ASSERT_TRUE(report) << host.standard_error();
    // The answers stand in the order of the page's Promise.all list, whichever call settles first.
    EXPECT_EQ((*report)[0], "rejected the shell failed to handle the call: the grant check broke");
    // rfind with position 0 tests only for the prefix, so the wording after "rejected " is left
    // open here.
    EXPECT_EQ((*report)[1].get<std::string>().rfind("rejected ", 0), 0u) << (*report)[1];
    EXPECT_EQ((*report)[2], "ok fine");
    EXPECT_EQ((*report)[3], "failed");
    // A wait of zero only looks: the host must still be running after all three throws.
    EXPECT_FALSE(host.wait_exit(std::chrono::milliseconds(0)));
    const std::string log = host.standard_error();
    EXPECT_NE(log.find("page request failed: the grant check broke"), std::string::npos) << log;
    EXPECT_NE(log.find("page request failed: the handler broke"), std::string::npos) << log;
    EXPECT_NE(log.find("local page request failed: the page source broke"), std::string::npos)
        << log;
}

TEST_F(E2E, ASetupStepThatThrowsEndsTheProgramWithItsMessage) {
    auto host = launch({.args = {"setup-throws"}, .program = guard_host()});
    auto code = host.wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(code) << host.standard_error();
    // guard_host returns 1 after printing the error that run() gave it.
    EXPECT_EQ(*code, 1);
    EXPECT_NE(host.standard_error().find("Failed to setup app: the setup step broke"),
              std::string::npos)
        << host.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
