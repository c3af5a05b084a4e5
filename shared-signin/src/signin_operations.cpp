#include "shared-signin/src/signin_operations.h"

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/net/signin_requests.h"
#include "shared-signin/src/signin_log.h"
#include "shared-signin/src/signout_stamp.h"
#include "shared-signin/src/url/unicode_space.h"
#include "shared-signin/src/wall_clock.h"

#include <algorithm>
#include <limits>
#include <string>

namespace kelvo::signin {
namespace {

// The common body of mint and adopt. `session_of` asks the platform for the client session; it
// runs while the lock is held. `label` starts the operation's line.
template <typename SessionOf>
std::expected<void, SigninError> write_record_from_session(SigninContext& context,
                                                           std::string_view label,
                                                           std::string_view text,
                                                           SigninError empty_text,
                                                           SessionOf&& session_of) {
    auto result = [&]() -> std::expected<void, SigninError> {
        if (trim_unicode_white_space(text).empty()) {
            return std::unexpected(empty_text);
        }
        auto lock = acquire_device_lock(context.dir, context.lock_timeout);
        if (!lock) {
            return std::unexpected(SigninError::busy());
        }
        auto written = [&]() -> std::expected<void, SigninError> {
            std::expected<ClientSession, NetError> session = session_of();
            if (!session) {
                return std::unexpected(SigninError::of(session.error()));
            }
            // Only the user id and the refresh token are shared; the session's access token
            // belongs to the page that asked.
            auto record = new_shared_record(session->user_id, session->refresh_token);
            if (!record) {
                return std::unexpected(SigninError::no_vault());
            }
            const std::string json = shared_record_to_json(*record);
            if (json.empty() || !store_vault_secret(context.names, json)) {
                return std::unexpected(SigninError::no_vault());
            }
            return {};
        }();
        release_device_lock(*lock);
        return written;
    }();
    std::string message(label);
    message += ": ";
    message += result ? std::string_view("shared record written") : result.error().word();
    log_signin_line(message);
    return result;
}

std::int64_t next_signout_stamp(std::int64_t now, std::int64_t previous) {
    const std::int64_t after_previous =
        previous == std::numeric_limits<std::int64_t>::max() ? previous : previous + 1;
    return std::max(now, after_previous);
}

}  // namespace

std::expected<void, SigninError> mint_shared_record(SigninContext& context,
                                                    std::string_view access_token) {
    return write_record_from_session(
        context, "mint", access_token, SigninError::bad_token(),
        [&]() -> std::expected<ClientSession, NetError> {
            auto ticket = mint_ticket(context.client, context.origin, access_token);
            if (!ticket) {
                return std::unexpected(ticket.error());
            }
            return exchange_ticket(context.client, context.origin, *ticket);
        });
}

std::expected<void, SigninError> mint_shared_record(const std::filesystem::path& dir,
                                                    std::string_view access_token) {
    SigninContext context = make_signin_context(dir);
    return mint_shared_record(context, access_token);
}

std::expected<void, SigninError> adopt_shared_ticket(SigninContext& context,
                                                     std::string_view ticket) {
    return write_record_from_session(context, "adopt", ticket, SigninError::bad_ticket(), [&] {
        return exchange_ticket(context.client, context.origin, ticket);
    });
}

std::expected<void, SigninError> adopt_shared_ticket(const std::filesystem::path& dir,
                                                     std::string_view ticket) {
    SigninContext context = make_signin_context(dir);
    return adopt_shared_ticket(context, ticket);
}

std::expected<bool, SigninError> sign_out_everywhere(SigninContext& context) {
    auto lock = acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) {
        return std::unexpected(SigninError::busy());
    }
    auto result = [&]() -> std::expected<bool, SigninError> {
        auto loaded = load_shared_record(context.names);
        if (!loaded) {
            return std::unexpected(SigninError::no_vault());
        }
        const bool had_record = loaded->has_value();
        if (had_record) {
            send_logout(context.client, context.origin, (*loaded)->refresh_token());
        }
        if (!delete_vault_entry(context.names)) {
            return std::unexpected(SigninError::no_vault());
        }
        // The stamp only grows, even when the clock was set back or another machine's clock ran
        // ahead, so that every app takes it for a new sign-out. A failure to write it is not the
        // caller's concern: the record is already gone.
        const std::int64_t stamp =
            next_signout_stamp(now_unix_ms(), read_signed_out_at(context.dir));
        (void)write_signed_out_at(context.dir, stamp);
        return had_record;
    }();
    release_device_lock(*lock);
    return result;
}

std::expected<bool, SigninError> forget_shared_record(SigninContext& context) {
    auto result = sign_out_everywhere(context);
    if (!result) {
        log_signin_line(std::string("forget: ") + std::string(result.error().word()));
    } else {
        log_signin_line(*result ? "forget: record removed" : "forget: no record");
    }
    return result;
}

std::expected<bool, SigninError> forget_shared_record(const std::filesystem::path& dir) {
    SigninContext context = make_signin_context(dir);
    return forget_shared_record(context);
}

}  // namespace kelvo::signin
