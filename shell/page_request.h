#pragma once

// A page's command call as the shell hands it to a handler, and the operations that read its
// arguments and answer it.
//
// Every request is answered exactly once. The resolver may be held by any thread; its answer is
// delivered to the page on the event-loop thread. A request whose resolver is dropped without an
// answer is rejected, so the page's promise always settles.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvo::shell {

class App;
class Window;

// What a command answers: a JSON value, or a short error text that rejects the page's call.
using Reply = std::expected<nlohmann::json, std::string>;

class Resolver {
public:
    using Deliver = std::function<void(const Reply&)>;
    Resolver(std::string command, Deliver deliver);
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;
    // Rejects the call when no answer was given.
    ~Resolver();

    // Settles the call. A second answer is a fault of the shell and ends the process.
    void answer(Reply reply);
    bool answered() const { return m_answered.load(); }

private:
    std::string m_command;
    Deliver m_deliver;
    std::atomic<bool> m_answered{false};
};

// The payload of a request: an object of named arguments, or raw bytes.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct PageRequest {
    std::string command;
    Payload payload;
    // The window whose web view sent the request.
    std::shared_ptr<Window> window;
    App* app = nullptr;
    std::shared_ptr<Resolver> resolver;
};

// Settles the request with its reply; see Resolver::answer.
void answer_page_request(const PageRequest& request, Reply reply);

// Answers the request with the error of `value` when it holds one; answers whether it did.
// Command bodies read their arguments with it: `if (answered_error(request, arg)) return;`.
template <typename T>
bool answered_error(const PageRequest& request, const std::expected<T, std::string>& value) {
    if (value) {
        return false;
    }
    answer_page_request(request, std::unexpected(value.error()));
    return true;
}

// The window and web view that sent the request. Every window of this shell holds exactly one web
// view, so this fails only for a request that lost its window.
std::expected<std::shared_ptr<Window>, std::string> take_calling_window(const PageRequest& request);

// The application handle. Does not fail.
App& take_app_handle(const PageRequest& request);

// A required text argument.
std::expected<std::string, std::string> take_text_arg(const PageRequest& request,
                                                      std::string_view key);
// The same without a copy: a view of the text inside the request, valid while the request lives.
// For large arguments such as the chunks of a download.
std::expected<std::string_view, std::string> take_text_arg_view(const PageRequest& request,
                                                                std::string_view key);
// Optional arguments: a missing key or null gives none; another type fails.
std::expected<std::optional<std::string>, std::string> take_optional_text_arg(
    const PageRequest& request, std::string_view key);
std::expected<std::optional<double>, std::string> take_optional_number_arg(
    const PageRequest& request, std::string_view key);
// An unsigned 64-bit number: negative, fractional and non-number values fail.
std::expected<std::optional<std::uint64_t>, std::string> read_optional_u64(
    const PageRequest& request, std::string_view key);

}  // namespace kelvo::shell
