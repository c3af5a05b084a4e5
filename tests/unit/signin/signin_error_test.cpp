/*
 * Checks the fixed tables behind sign-in: which code and word each error carries, and which
 * settings make_signin_context() fills in. The two tests share no state.
 */
#include "shared-signin/src/signin_error.h"
#include "shared-signin/src/signin_context.h"

#include "kelvo/build_config.h"

#include <gtest/gtest.h>

namespace kelvo::signin {
namespace {

TEST(SigninError, CodesAndWords) {
    using Code = SigninError::Code;
    // Several errors share Code::Other, so only the word tells "bad-token" from "bad-ticket". An
    // error made from a NetError must equal its named counterpart, as of(NetError::Refused) gives
    // the same pair as refused().
    struct Case {
        SigninError error;
        Code code;
        std::string_view word;
    } cases[] = {
        {SigninError::busy(), Code::Busy, "busy"},
        {SigninError::refused(), Code::Refused, "refused"},
        {SigninError::no_vault(), Code::NoVault, "no-vault"},
        {SigninError::bad_token(), Code::Other, "bad-token"},
        {SigninError::bad_ticket(), Code::Other, "bad-ticket"},
        {SigninError::unavailable(), Code::Other, "unavailable"},
        {SigninError::bad_reply(), Code::Other, "bad-reply"},
        {SigninError::of(NetError::Refused), Code::Refused, "refused"},
        {SigninError::of(NetError::Unavailable), Code::Other, "unavailable"},
        {SigninError::of(NetError::BadReply), Code::Other, "bad-reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.word(), c.word);
    }
}

TEST(SigninContext, ProductionContextUsesTheBuiltInSettings) {
    SigninContext context = make_signin_context("/x");
    EXPECT_EQ(context.names.service, std::string(kelvo::build::kReverseDomain) + ".desktop.signin");
    // The line above builds its expectation from the same constant, so it would accept any domain.
    // The suffix has 15 characters, so this length holds only while kReverseDomain has 8.
    EXPECT_EQ(context.names.service.size(), 23u);
    EXPECT_EQ(context.names.user, "shared");
    EXPECT_EQ(context.dir, "/x");
    EXPECT_EQ(context.lock_timeout, std::chrono::seconds(3));
    EXPECT_EQ(context.origin, kelvo::build::kPlatformOrigin);
    EXPECT_EQ(context.client.options().total_timeout, std::chrono::seconds(8));
}

}  // namespace
}  // namespace kelvo::signin
