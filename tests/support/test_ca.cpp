#include "tests/support/test_ca.h"

#include "tests/support/temp_dir.h"

#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kelvo::test {

const TestCa& test_ca() {
    // The directory lives as long as the process; its destructor removes the keys at exit.
    static const auto dir = std::make_unique<TempDir>();
    static const TestCa ca = [] {
        auto made = platform::run_process_for_output(
            {"bash", {KELVO_TEST_CA_SCRIPT, dir->path().string()}});
        if (!made || made->exit_status != 0) {
            std::fprintf(stderr, "cannot make the test CA: %s\n",
                         made ? made->standard_error.c_str() : made.error().c_str());
            std::abort();
        }
        return TestCa(dir->path());
    }();
    return ca;
}

}  // namespace kelvo::test
