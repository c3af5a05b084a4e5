#include "shared-signin/src/signin_switch.h"

#include "shared-signin/src/url/unicode_space.h"

#include "platform/env.h"

namespace kelvo::signin {

bool shared_signin_enabled() {
    auto value = platform::read_env_text("KELVO_SHARED_SIGNIN");
    if (!value) {
        return true;
    }
    return trim_unicode_white_space(*value) != "0";
}

}  // namespace kelvo::signin
