#include "platform/process.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(Process, CapturesBothStreamsAndExitStatus) {
    auto out = run_process_for_output({"sh", {"-c", "printf out; printf err >&2; exit 3"}});
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->standard_output, "out");
    EXPECT_EQ(out->standard_error, "err");
    EXPECT_EQ(out->exit_status, 3);
}

TEST(Process, StandardInputIsEmpty) {
    auto out = run_process_for_output({"sh", {"-c", "wc -c"}});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->standard_output, "0\n");
}

TEST(Process, LargeOutputOnBothStreamsDoesNotDeadlock) {
    auto out = run_process_for_output(
        {"sh", {"-c", "head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2"}});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->standard_output.size(), 200000u);
    EXPECT_EQ(out->standard_error.size(), 200000u);
}

TEST(Process, MissingProgramIsAnError) {
    EXPECT_FALSE(run_process_for_output({"kelvo-no-such-program", {}}).has_value());
    EXPECT_FALSE(start_process({"kelvo-no-such-program", {}}).has_value());
}

TEST(Process, OwnExecutableIsThisTest) {
    auto path = own_executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->ends_with("platform_tests"));
}

}  // namespace
}  // namespace kelvo::platform
