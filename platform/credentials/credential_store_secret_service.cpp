// Credential store backend on the freedesktop Secret Service (gnome-keyring, KWallet and others),
// through libsecret.
//
// Each entry is one item of the default collection with the attributes `service`, `username` and
// `target`. Its secret is the UTF-16LE form of the text, the same bytes as the Windows blob, so
// that the size limit and the decoding failures are the same on every system.
//
// libsecret's synchronous calls wait as long as the bus lets them (25 s per D-Bus call, longer
// for a prompt). The calls here run libsecret's asynchronous form on a private main context of
// the calling thread instead, with a cancellable that a timer fires after kCallTimeout: a store
// that does not answer in time is "not reachable", and the caller never waits much longer.

#include "platform/credentials/credential_store.h"

#include <libsecret/secret.h>

#include "platform/glib_ptr.h"

#include <chrono>
#include <memory>

namespace kelvo::platform {
namespace {

constexpr auto kCallTimeout = std::chrono::seconds(5);
// After the cancellable has fired, how long the call may take to finish before it is given up.
constexpr auto kCancelGrace = std::chrono::seconds(1);

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct MainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using MainContextPtr = std::unique_ptr<GMainContext, MainContextUnref>;

const SecretSchema* entry_schema() {
    // Matching goes by the attributes alone, so that an item written by another program under a
    // schema name of its own is still the same entry.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The attributes of an entry, in the table form that libsecret takes. The table borrows the
// texts held beside it.
struct EntryAttributes {
    explicit EntryAttributes(const VaultCredential& credential)
        : service(credential.service()),
          user(credential.user()),
          target(credential.target()),
          table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table.get(), const_cast<char*>("service"), service.data());
        g_hash_table_insert(table.get(), const_cast<char*>("username"), user.data());
        g_hash_table_insert(table.get(), const_cast<char*>("target"), target.data());
    }
    std::string service;
    std::string user;
    std::string target;
    HashTablePtr table;
};

// One asynchronous call in flight. It is shared between the waiting thread and the completion
// callback, so that a call that was given up can still complete later without touching freed
// memory.
struct PendingCall {
    GObjectPtr<GAsyncResult> result;
};

void on_call_done(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<PendingCall>> call(
        static_cast<std::shared_ptr<PendingCall>*>(data));
    (*call)->result = GObjectPtr<GAsyncResult>::add_ref(result);
}

gboolean cancel_call(gpointer cancellable) {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

gboolean give_up_call(gpointer gave_up) {
    *static_cast<bool*>(gave_up) = true;
    return G_SOURCE_REMOVE;
}

// A timer on `context` that runs `callback` once after `delay`. The caller destroys it.
GSource* attach_timer(GMainContext* context, std::chrono::milliseconds delay, GSourceFunc callback,
                      gpointer data) {
    GSource* timer = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(timer, callback, data, nullptr);
    g_source_attach(timer, context);
    return timer;
}

VaultFailure not_answered() {
    return VaultFailure{VaultFailureKind::NotReachable, 0,
                        "the Secret Service did not answer in time"};
}

VaultFailure failure_of(const GError* error) {
    if (error == nullptr) {
        return VaultFailure{VaultFailureKind::Platform, 0, "unknown Secret Service failure"};
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
        return not_answered();
    }
    bool unreachable = error->domain == G_IO_ERROR;  // no bus, refused or broken connection
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                unreachable = true;
                break;
            default:
                break;
        }
    }
    return VaultFailure{unreachable ? VaultFailureKind::NotReachable : VaultFailureKind::Platform,
                        error->code, error->message != nullptr ? error->message : ""};
}

// Runs one asynchronous libsecret call to its end on a private main context of this thread.
// `start` begins the call with the given cancellable, callback and data; the answer is the
// call's result, or nothing when it did not finish in time.
template <typename Start>
GObjectPtr<GAsyncResult> run_call(Start&& start) {
    MainContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    auto call = std::make_shared<PendingCall>();
    start(cancellable.get(), on_call_done, new std::shared_ptr<PendingCall>(call));

    bool gave_up = false;
    GSource* cancel_timer =
        attach_timer(context.get(), kCallTimeout, cancel_call, cancellable.get());
    GSource* give_up_timer =
        attach_timer(context.get(), kCallTimeout + kCancelGrace, give_up_call, &gave_up);
    while (!call->result && !gave_up) {
        g_main_context_iteration(context.get(), TRUE);
    }
    for (GSource* timer : {cancel_timer, give_up_timer}) {
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    g_main_context_pop_thread_default(context.get());
    return std::move(call->result);
}

}  // namespace

std::expected<std::optional<std::string>, VaultFailure> vault_read_secret(
    const VaultCredential& credential) {
    EntryAttributes attributes(credential);
    auto result = run_call([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_lookupv(entry_schema(), attributes.table.get(), cancellable, done, data);
    });
    if (!result) {
        return std::unexpected(not_answered());
    }
    GErrorPtr error;
    SecretValuePtr value(secret_password_lookup_binary_finish(result.get(), error.out()));
    if (error) {
        return std::unexpected(failure_of(error.get()));
    }
    if (!value) {
        return std::optional<std::string>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return found_vault_secret(std::string_view(bytes, length));
}

std::expected<void, VaultFailure> vault_write_secret(const VaultCredential& credential,
                                                     std::string_view text) {
    auto blob = encode_vault_secret(text);
    if (!blob) {
        return std::unexpected(blob.error());
    }
    EntryAttributes attributes(credential);
    SecretValuePtr value(secret_value_new(blob->data(), static_cast<gssize>(blob->size()),
                                          "application/octet-stream"));
    const std::string label = credential.service() + " (" + credential.user() + ")";
    auto result = run_call([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_storev_binary(entry_schema(), attributes.table.get(),
                                      SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                      cancellable, done, data);
    });
    if (!result) {
        return std::unexpected(not_answered());
    }
    GErrorPtr error;
    gboolean stored = secret_password_store_finish(result.get(), error.out());
    if (error || !stored) {
        return std::unexpected(failure_of(error.get()));
    }
    return {};
}

std::expected<VaultDeleteOutcome, VaultFailure> vault_delete_secret(
    const VaultCredential& credential) {
    EntryAttributes attributes(credential);
    auto result = run_call([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_clearv(entry_schema(), attributes.table.get(), cancellable, done, data);
    });
    if (!result) {
        return std::unexpected(not_answered());
    }
    GErrorPtr error;
    gboolean removed = secret_password_clear_finish(result.get(), error.out());
    if (error) {
        return std::unexpected(failure_of(error.get()));
    }
    return removed ? VaultDeleteOutcome::Deleted : VaultDeleteOutcome::NoEntry;
}

}  // namespace kelvo::platform
