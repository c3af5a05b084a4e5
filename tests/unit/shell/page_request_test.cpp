/*
 * Checks how named arguments are read from a page's request and how the request gets its answer.
 * Captured builds requests whose resolver appends to a vector, so a test can look at the replies
 * afterwards. The argument tests cover absent, null and wrongly typed values; the resolver tests
 * cover an answer, a dropped request and a second answer.
 */
#include "shell/page_request.h"

#include <gtest/gtest.h>

namespace kelvo::shell {
namespace {

using nlohmann::json;

// A request whose answers are collected instead of sent to a page.
struct Captured {
    std::vector<Reply> replies;
    PageRequest request(std::string command, Payload payload) {
        PageRequest r;
        r.command = std::move(command);
        r.payload = std::move(payload);
        // The callback holds a pointer to this Captured, which must therefore outlive its
        // requests. The tests declare it first, so it is destroyed last; a request dropped
        // unanswered still writes to replies.
        r.resolver = std::make_shared<Resolver>(
            r.command, [this](const Reply& reply) { replies.push_back(reply); });
        return r;
    }
};

TEST(PageRequestArguments, TextArguments) {
    Captured c;
    auto r = c.request("cmd", json{{"s", "x"}, {"n", 5}, {"z", nullptr}});
    EXPECT_EQ(take_text_arg(r, "s").value(), "x");
    EXPECT_EQ(take_text_arg(r, "missing").error(), "command cmd missing required key missing");
    EXPECT_EQ(take_text_arg(r, "n").error(),
              "invalid args `n` for command `cmd`: invalid type: integer `5`, expected a string");
    // Null is a wrong type for a required text, but the optional reader below treats it like a
    // missing key.
    EXPECT_EQ(take_text_arg(r, "z").error(),
              "invalid args `z` for command `cmd`: invalid type: null, expected a string");
    EXPECT_EQ(take_optional_text_arg(r, "z").value(), std::nullopt);
    EXPECT_EQ(take_optional_text_arg(r, "missing").value(), std::nullopt);
    // Optional covers absence, not type: a number where a text belongs is still an error.
    EXPECT_FALSE(take_optional_text_arg(r, "n").has_value());
}

TEST(PageRequestArguments, Numbers) {
    Captured c;
    // The big value is the largest 64-bit unsigned number; read through a double or a signed
    // integer, it would not come back exactly.
    auto r = c.request(
        "cmd",
        json{{"f", 1.5}, {"i", 7}, {"neg", -1}, {"s", "1"}, {"big", 18446744073709551615ull}});
    EXPECT_EQ(take_optional_number_arg(r, "f").value(), 1.5);
    EXPECT_EQ(take_optional_number_arg(r, "i").value(), 7.0);
    EXPECT_EQ(take_optional_number_arg(r, "missing").value(), std::nullopt);
    EXPECT_FALSE(take_optional_number_arg(r, "s").has_value());
    EXPECT_EQ(read_optional_u64(r, "i").value(), 7u);
    EXPECT_EQ(read_optional_u64(r, "big").value(), 18446744073709551615ull);
    EXPECT_EQ(read_optional_u64(r, "missing").value(), std::nullopt);
    // A negative number, a fraction and digits in a text are refused rather than converted.
    for (const char* bad : {"neg", "f", "s"}) {
        SCOPED_TRACE(bad);
        auto v = read_optional_u64(r, bad);
        ASSERT_FALSE(v.has_value());
        EXPECT_TRUE(
            v.error().starts_with(std::string("invalid args `") + bad + "` for command `cmd`: "))
            << v.error();
    }
}

TEST(PageRequestArguments, BytesPayloadHasNoNamedArguments) {
    Captured c;
    auto r = c.request("cmd", std::vector<std::uint8_t>{1, 2});
    EXPECT_EQ(take_text_arg(r, "url").error(),
              "command cmd expected a value for key url but the IPC call used a bytes payload");
    // Even an optional argument fails on a bytes payload; it does not count as missing.
    EXPECT_FALSE(take_optional_number_arg(r, "w").has_value());
}

TEST(Resolver, EveryRequestIsSettledOnce) {
    Captured c;
    {
        // The inner scope destroys the request before the replies are counted, which shows that an
        // answered request adds no second reply when it goes.
        auto r = c.request("cmd", json::object());
        answer_page_request(r, json(true));
    }
    {
        // Dropped without an answer: the page still gets one.
        auto r = c.request("dropped", json::object());
    }
    ASSERT_EQ(c.replies.size(), 2u);
    EXPECT_EQ(c.replies[0], Reply(json(true)));
    EXPECT_EQ(c.replies[1].error(), "command dropped ended without an answer");
}

TEST(ResolverDeathTest, ASecondAnswerIsAFault) {
    EXPECT_DEATH(
        {
            Captured c;
            auto r = c.request("cmd", json::object());
            answer_page_request(r, json(1));
            answer_page_request(r, json(2));
        },
        "answered twice");
}

}  // namespace
}  // namespace kelvo::shell
