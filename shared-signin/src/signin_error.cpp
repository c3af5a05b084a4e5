#include "shared-signin/src/signin_error.h"

namespace kelvo::signin {

SigninError SigninError::of(NetError error) {
    switch (error) {
        case NetError::Refused:
            return refused();
        case NetError::Unavailable:
            return unavailable();
        case NetError::BadReply:
            break;
    }
    return bad_reply();
}

}  // namespace kelvo::signin
