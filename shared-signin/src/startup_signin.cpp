#include "shared-signin/src/startup_signin.h"

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/net/signin_requests.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signin_log.h"
#include "shared-signin/src/signin_switch.h"
#include "shared-signin/src/signout_stamp.h"
#include "shared-signin/src/signout_watch.h"
#include "shared-signin/src/url/handoff_address.h"
#include "shared-signin/src/url/next_path.h"

#include <expected>

namespace kelvo::signin {
namespace {

// The steps taken while the device lock is held: the hand-off address, or why there is none.
std::expected<std::string, StartOutcome> hand_off_under_lock(SigninContext& context,
                                                             std::string_view start_address) {
    auto loaded = load_shared_record(context.names);
    if (!loaded) {
        return std::unexpected(StartOutcome::NoVault);
    }
    if (!loaded->has_value()) {
        return std::unexpected(StartOutcome::NoRecord);
    }
    const SharedRecord& stored = **loaded;

    auto refreshed = refresh_session(context.client, context.origin, stored.refresh_token());
    if (!refreshed) {
        if (refreshed.error() == NetError::Refused) {
            // The platform no longer knows this session: nobody can use the record again.
            (void)delete_vault_entry(context.names);
            return std::unexpected(StartOutcome::Refused);
        }
        // Unreachable or malformed: keep the record, so that a later start can try again.
        return std::unexpected(StartOutcome::Offline);
    }

    auto record = new_shared_record(stored.user_id(), refreshed->refresh_token);
    if (!record) {
        return std::unexpected(StartOutcome::NoVault);
    }
    const std::string json = shared_record_to_json(*record);
    if (json.empty() || !store_vault_secret(context.names, json)) {
        return std::unexpected(StartOutcome::NoVault);
    }

    auto ticket = mint_ticket(context.client, context.origin, refreshed->access_token);
    if (!ticket) {
        if (ticket.error() == NetError::Refused) {
            (void)delete_vault_entry(context.names);
            return std::unexpected(StartOutcome::Refused);
        }
        return std::unexpected(StartOutcome::Offline);
    }
    return session_url(context.origin, *ticket, normalize_next_path(start_address));
}

}  // namespace

std::string_view start_outcome_word(StartOutcome outcome) {
    switch (outcome) {
        case StartOutcome::NoRecord:
            return "no-record";
        case StartOutcome::Refused:
            return "refused";
        case StartOutcome::Offline:
            return "offline";
        case StartOutcome::Busy:
            return "busy";
        case StartOutcome::NoVault:
            return "no-vault";
    }
    return "no-vault";
}

std::string startup_signin(SigninContext& context, std::string_view start_address) {
    // Sign-outs made before this start are not sign-outs "elsewhere" for this process.
    (void)last_seen_signout_stamp().exchange(read_signed_out_at(context.dir));

    auto result = [&]() -> std::expected<std::string, StartOutcome> {
        auto lock = acquire_device_lock(context.dir, context.lock_timeout);
        if (!lock) {
            return std::unexpected(StartOutcome::Busy);
        }
        auto handed = hand_off_under_lock(context, start_address);
        release_device_lock(*lock);
        return handed;
    }();

    if (result) {
        log_signin_line("start: shared session → ticket hand-off");
        return std::move(*result);
    }
    log_signin_line(std::string("start: own sign-in (") +
                    std::string(start_outcome_word(result.error())) + ")");
    return std::string(start_address);
}

std::string startup_signin(std::string_view start_address) {
    if (!shared_signin_enabled()) {
        log_signin_line("start: off");
        return std::string(start_address);
    }
    SigninContext context = make_signin_context(signin_dir());
    return startup_signin(context, start_address);
}

}  // namespace kelvo::signin
