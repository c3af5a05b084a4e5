#pragma once

// Direct access to the Secret Service items that the credential store writes, for tests that
// check the stored form or plant a broken one. Tests that touch the keyring run inside the
// private D-Bus session of run-with-keyring.sh, never against the keyring of the user running
// them.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::test {

// True inside the private session that run-with-keyring.sh sets up.
bool in_private_keyring();

using ItemAttributes = std::map<std::string, std::string>;

// The attributes of every item whose `service`, `username` and `target` attributes name the
// entry, whatever other attributes it has.
std::expected<std::vector<ItemAttributes>, std::string> find_item_attributes(
    std::string_view service, std::string_view user);

// The stored bytes of the entry's secret, as they are; nothing when there is no entry.
std::expected<std::optional<std::string>, std::string> lookup_raw_secret(std::string_view service,
                                                                         std::string_view user);

// Stores `bytes` as the entry's secret as they are, without the store's encoding.
std::expected<void, std::string> store_raw_secret(std::string_view service, std::string_view user,
                                                  std::string_view bytes);

}  // namespace kelvo::test
