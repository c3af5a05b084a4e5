/*
 * Answers two command-line switches on the standard streams and returns an exit code, or nothing
 * so that the caller goes on with its normal start. Each branch makes its own sign-in context from
 * the sign-in directory, and the state query is tried first.
 */
#include "src/main/signin_switches.h"

#include <algorithm>
#include <cstdio>

#include "shared-signin/src/credential_entry.h"
#include "shared-signin/src/signin_context.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signin_operations.h"

namespace kelvo::app {
namespace {

bool has_argument(const std::vector<std::string>& args, const char* wanted) {
    return std::find(args.begin(), args.end(), wanted) != args.end();
}

void print_line(std::FILE* stream, const std::string& line) {
    std::fputs((line + "\n").c_str(), stream);
    // Flushed at once so that a line does not wait in the buffer when the output is a pipe or
    // file.
    std::fflush(stream);
}

}  // namespace

std::optional<int> run_signin_switches(const std::vector<std::string>& args) {
    const bool signout = has_argument(args, kSignoutSwitch);
    const bool state = has_argument(args, kSigninStateSwitch);
    if (state) {
        signin::SigninContext context = signin::make_signin_context(signin::signin_dir());
        auto loaded = signin::load_shared_record(context.names);
        // Two layers are tested: the load itself, then whether it found a record. A failed load
        // therefore reads as signed out.
        const bool signed_in = loaded && loaded->has_value();
        print_line(stdout,
                   std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out"));
        return 0;
    }
    if (signout) {
        signin::SigninContext context = signin::make_signin_context(signin::signin_dir());
        auto result = signin::sign_out_everywhere(context);
        // This tests for failure, not the bool inside: a result holding false is a success that
        // found no record, and still exits with 0.
        if (!result) {
            print_line(stderr, std::string("shared sign-in: sign-out failed (") +
                                   std::string(result.error().word()) + ")");
            return 2;
        }
        print_line(stdout, std::string("shared sign-in: signed out (") +
                               (*result ? "record removed" : "no record") + ")");
        return 0;
    }
    return std::nullopt;
}

}  // namespace kelvo::app
