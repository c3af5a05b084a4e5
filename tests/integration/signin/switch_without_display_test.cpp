// The command-line sign-in switches of the real program on a machine without any display: no
// DISPLAY, no X server, only the private keyring of the test.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
    int exit = -1;
    std::string out;
};

ProgramRun run_program(const std::string& args) {
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY '") +
                                KELVO_PROGRAM + "' " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(SigninSwitchesWithoutDisplay, AnswerWithoutOpeningAWindow) {
    const ProgramRun state = run_program("--kelvo-signin-state");
    EXPECT_EQ(state.exit, 0);
    EXPECT_EQ(state.out, "shared sign-in: signed out\n");
    const ProgramRun signout = run_program("--kelvo-signout");
    EXPECT_EQ(signout.exit, 0);
    EXPECT_EQ(signout.out, "shared sign-in: signed out (no record)\n");
}

}  // namespace
