// The credential entry against a real gnome-keyring-daemon in the private D-Bus session of
// run-with-keyring.sh, and against no Secret Service at all.

#include "shared-signin/src/credential_entry.h"

#include "signin_test_fixture.h"
#include "tests/support/private_keyring.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <sys/un.h>
#include <unistd.h>
#include <fstream>
#include <iterator>

namespace kelvo::signin::testing {
namespace {

SharedRecord make_record(std::string_view user, std::string_view token) {
    auto record = new_shared_record(user, token);
    EXPECT_TRUE(record);
    return *record;
}

// The UTF-16LE form of an ASCII text.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

using VaultKeyring = KeyringTest;

TEST_F(VaultKeyring, StoresLoadsReplacesAndDeletesTheRecord) {
    auto missing = load_shared_record(names);
    ASSERT_TRUE(missing) << missing.error().text;
    EXPECT_FALSE(*missing);

    const SharedRecord first = make_record("user-1", "first-token-0123456789");
    ASSERT_TRUE(store_vault_secret(names, shared_record_to_json(first)));
    auto loaded = load_shared_record(names);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(*loaded, first);

    const SharedRecord second = make_record("user-2", "second-token-0123456789");
    ASSERT_TRUE(store_vault_secret(names, shared_record_to_json(second)));
    loaded = load_shared_record(names);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, second);

    // One item, in the form the platform's other apps read.
    auto items = test::find_item_attributes(names.service, names.user);
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().at("service"), names.service);
    EXPECT_EQ(items->front().at("username"), "shared");
    EXPECT_EQ(items->front().at("target"), "shared." + names.service);
    auto secret = test::lookup_raw_secret(names.service, names.user);
    ASSERT_TRUE(secret) << secret.error();
    EXPECT_EQ(*secret, utf16le(shared_record_to_json(second)));

    ASSERT_TRUE(delete_vault_entry(names));
    loaded = load_shared_record(names);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(*loaded);
    // Deleting what is not there succeeds.
    EXPECT_TRUE(delete_vault_entry(names));
}

TEST_F(VaultKeyring, ASecretThatIsNotARecordIsNoRecord) {
    const std::string token = "\"abcdefghij012345\"";
    for (const std::string& text :
         {std::string("{\"v\":2,\"user_id\":\"u\",\"refresh_token\":" + token + "}"),
          "[1,\"" + std::string(65, 'u') + "\"," + token + "]", std::string("not json"),
          std::string()}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(store_vault_secret(names, text));
        auto loaded = load_shared_record(names);
        ASSERT_TRUE(loaded) << loaded.error().text;
        EXPECT_FALSE(*loaded);
    }
}

TEST_F(VaultKeyring, ARecordWithWhiteSpaceAndAnExtraMemberLoads) {
    ASSERT_TRUE(
        store_vault_secret(names,
                           "{\n  \"v\": 1,\n  \"note\": {\"x\": [1, 2]},\n  \"user_id\": \"u\",\n"
                           "  \"refresh_token\": \"abcdefghij012345\"\n}\n"));
    auto loaded = load_shared_record(names);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->user_id(), "u");
    EXPECT_EQ((*loaded)->updated_at(), 0);
}

TEST_F(VaultKeyring, ABlobThatIsNotUtf16IsAnErrorNotNoRecord) {
    for (const std::string& blob : {std::string("{\0\"", 3), std::string("\x3d\xd8", 2)}) {
        SCOPED_TRACE(blob.size());
        ASSERT_TRUE(test::store_raw_secret(names.service, names.user, blob));
        auto loaded = load_shared_record(names);
        ASSERT_FALSE(loaded);
        EXPECT_FALSE(loaded.error().text.empty());
    }
}

// The blob of tests/data/credential is the one the Windows backend stores for the same text (the
// Windows tests compare the Credential Manager's bytes with the same file).
TEST_F(VaultKeyring, TheRecordsBlobIsTheSameBytesAsOnWindows) {
    auto read_data = [](const char* name) {
        std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/credential/" + name,
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string json = read_data("shared-record.json");
    const std::string golden = read_data("shared-record.utf16le");
    ASSERT_FALSE(json.empty());
    ASSERT_EQ(golden.size(), 2 * json.size());
    ASSERT_TRUE(store_vault_secret(names, json));
    auto secret = test::lookup_raw_secret(names.service, names.user);
    ASSERT_TRUE(secret) << secret.error();
    EXPECT_EQ(*secret, golden);
    auto loaded = load_shared_record(names);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(shared_record_to_json(**loaded), json);
}

TEST_F(VaultKeyring, ATooLongSecretIsRefusedAndNothingIsWritten) {
    const SharedRecord kept = make_record("user-1", "kept-token-0123456789");
    ASSERT_TRUE(store_vault_secret(names, shared_record_to_json(kept)));

    const std::string user(64, 'u');
    auto fits = new_shared_record(user, std::string(1150, 't'));
    auto too_long = new_shared_record(user, std::string(1151, 't'));
    ASSERT_TRUE(fits && too_long);
    auto refused = store_vault_secret(names, shared_record_to_json(*too_long));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("2560"), std::string::npos) << refused.error().text;
    auto loaded = load_shared_record(names);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, kept);

    ASSERT_TRUE(store_vault_secret(names, shared_record_to_json(*fits)));
    loaded = load_shared_record(names);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, *fits);
}

// Each of these runs the store in a helper process whose session bus is broken, so that the
// test's own connection to the bus is not in the way, and so that a crash would show.
class VaultWithoutSecretService : public ::testing::Test {
protected:
    using Commands = std::vector<std::vector<std::string>>;
    void expect_store_unreachable(const std::string& bus_address, std::chrono::seconds bound,
                                  const Commands& commands = {{"vault", "load"},
                                                              {"vault", "store", "x"},
                                                              {"vault", "delete"}}) {
        for (const auto& command : commands) {
            SCOPED_TRACE(command[1]);
            std::vector<std::string> args = {"--env", "DBUS_SESSION_BUS_ADDRESS=" + bus_address};
            args.insert(args.end(), command.begin(), command.end());
            HelperRun run = run_helper(args);
            EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
            EXPECT_TRUE(run.out.starts_with("error the credential store is not reachable"))
                << run.out;
            EXPECT_LT(run.elapsed, bound);
        }
    }
    test::TempDir temp;
};

TEST_F(VaultWithoutSecretService, ADeadBusIsNotReachable) {
    expect_store_unreachable("unix:path=" + (temp / "no-bus").string(), std::chrono::seconds(3));
}

TEST_F(VaultWithoutSecretService, ABusThatNeverAnswersIsNotReachableWithinSeconds) {
    // A socket that takes connections and never says a word: the D-Bus handshake would wait
    // for ever without the store's own time-out.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (temp / "silent-bus").string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    // Every call shares the one time-out, so reading is enough to show it.
    expect_store_unreachable("unix:path=" + path, std::chrono::seconds(8), {{"vault", "load"}});
    ::close(listener);
}

}  // namespace
}  // namespace kelvo::signin::testing
