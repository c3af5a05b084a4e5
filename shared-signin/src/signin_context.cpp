#include "shared-signin/src/signin_context.h"

#include "kelvo/build_config.h"

namespace kelvo::signin {

SigninContext make_signin_context(std::filesystem::path dir) {
    return SigninContext{vault_entry_names(), std::move(dir), kSigninLockTimeout,
                         signin_http_client(), std::string(kelvo::build::kPlatformOrigin)};
}

}  // namespace kelvo::signin
