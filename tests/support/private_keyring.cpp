/*
 * Reads and writes Secret Service items directly, so that tests can compare or replace what is
 * stored. find_item_attributes() asks the service over D-Bus and returns attributes only, while
 * lookup_raw_secret() and store_raw_secret() move the secret's bytes through libsecret. All three
 * identify an entry by the same three attributes, with the target built from user and service.
 * Failures come back as text through take_error().
 */
#include "tests/support/private_keyring.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace kelvo::test {
namespace {

// The schema of the credential store's items, written out again here so that a change of the
// stored form shows up as a failing test.
const SecretSchema* item_schema() {
    static const SecretSchema schema = [] {
        // The zero fill matters: libsecret reads the attribute list up to the first entry with a
        // null name, here the fourth.
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        // Items are matched by their attributes alone, so one stored under another schema name is
        // found too.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Takes over the error and frees it after copying the message out. A null error is allowed and
// gives "failed", which store_raw_secret() relies on when the store reports false without an
// error.
std::string take_error(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "failed";
    if (error != nullptr) {
        g_error_free(error);
    }
    return text;
}

}  // namespace

bool in_private_keyring() {
    const char* marker = std::getenv("KELVO_TEST_PRIVATE_KEYRING");
    // Only the exact text "1" counts; an unset variable or "true" gives false.
    return marker != nullptr && std::string_view(marker) == "1";
}

// The item search goes over D-Bus directly: libsecret's search builds item objects, and those
// leak a little inside GIO, which the sanitizer build would report.
std::expected<std::vector<ItemAttributes>, std::string> find_item_attributes(
    std::string_view service, std::string_view user) {
    const std::string service_text(service);
    const std::string user_text(user);
    // User "ann" and service "app" give "ann.app". The search requires all three attributes to
    // match, so a target in another order would find nothing.
    const std::string target = user_text + "." + service_text;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        return std::unexpected(take_error(error));
    }
    GVariantBuilder query;
    g_variant_builder_init(&query, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&query, "{ss}", "service", service_text.c_str());
    g_variant_builder_add(&query, "{ss}", "username", user_text.c_str());
    g_variant_builder_add(&query, "{ss}", "target", target.c_str());
    // SearchItems answers with two arrays of object paths, unlocked items first and locked ones
    // second. g_variant_new() consumes the builder, so there is nothing to clear afterwards. The
    // call gives up after 5000 milliseconds.
    GVariant* found = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "SearchItems", g_variant_new("(a{ss})", &query),
        G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (found == nullptr) {
        g_object_unref(bus);
        return std::unexpected(take_error(error));
    }
    std::vector<ItemAttributes> items;
    // Child 0 and child 1 are the two arrays. When nothing matches, both are empty and the result
    // is an empty vector, not an error.
    for (gsize list = 0; list < 2; ++list) {
        GVariant* paths = g_variant_get_child_value(found, list);
        for (gsize i = 0; i < g_variant_n_children(paths); ++i) {
            GVariant* path = g_variant_get_child_value(paths, i);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.secrets", g_variant_get_string(path, nullptr),
                "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"),
                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            // The path string passed above is borrowed from this variant, so it can be released
            // only after the call.
            g_variant_unref(path);
            if (reply == nullptr) {
                g_variant_unref(paths);
                g_variant_unref(found);
                g_object_unref(bus);
                return std::unexpected(take_error(error));
            }
            // The reply is a tuple around a variant around the dictionary, hence two steps of
            // unpacking.
            GVariant* boxed = g_variant_get_child_value(reply, 0);
            GVariant* attributes = g_variant_get_variant(boxed);
            ItemAttributes item;
            GVariantIter iter;
            const gchar* key = nullptr;
            const gchar* value = nullptr;
            g_variant_iter_init(&iter, attributes);
            // The `&s` format lends pointers into `attributes` without copying; the map makes its
            // own strings before the unref below.
            while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) {
                item[key] = value;
            }
            items.push_back(std::move(item));
            g_variant_unref(attributes);
            g_variant_unref(boxed);
            g_variant_unref(reply);
        }
        g_variant_unref(paths);
    }
    g_variant_unref(found);
    g_object_unref(bus);
    return items;
}

std::expected<std::optional<std::string>, std::string> lookup_raw_secret(std::string_view service,
                                                                         std::string_view user) {
    const std::string service_text(service);
    const std::string user_text(user);
    const std::string target = user_text + "." + service_text;
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        item_schema(), nullptr, &error, "service", service_text.c_str(), "username",
        user_text.c_str(), "target", target.c_str(), nullptr);
    // A null value has two meanings: with an error set the lookup failed, without one the entry
    // doesn't exist. The error is therefore tested first.
    if (error != nullptr) {
        return std::unexpected(take_error(error));
    }
    if (value == nullptr) {
        return std::optional<std::string>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Built from pointer and length, so zero bytes inside the secret survive.
    std::string secret(bytes, length);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(secret));
}

std::expected<void, std::string> store_raw_secret(std::string_view service, std::string_view user,
                                                  std::string_view bytes) {
    const std::string service_text(service);
    const std::string user_text(user);
    const std::string target = user_text + "." + service_text;
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                          "application/octet-stream");
    GError* error = nullptr;
    // libsecret replaces an existing item that has the same attributes, so storing over an entry
    // doesn't leave two.
    const gboolean stored = secret_password_store_binary_sync(
        item_schema(), SECRET_COLLECTION_DEFAULT, "test item", value, nullptr, &error, "service",
        service_text.c_str(), "username", user_text.c_str(), "target", target.c_str(), nullptr);
    secret_value_unref(value);
    if (error != nullptr || !stored) {
        return std::unexpected(take_error(error));
    }
    return {};
}

}  // namespace kelvo::test
