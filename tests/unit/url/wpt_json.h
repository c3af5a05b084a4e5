#pragma once

// Loading the web-platform-tests vectors.

#include <nlohmann/json.hpp>

#include <string>

namespace kelvo::url::test {

// Reads tests/data/wpt/<name>. The vectors are written for JavaScript, where a string holding a
// lone surrogate reaches the URL parser as U+FFFD (USVString conversion); the JSON library
// refuses lone surrogates, so they are rewritten to U+FFFD before parsing, which is exactly
// what the browser's harness sees. Fails the calling test (and answers null) when the file is
// missing or unreadable.
nlohmann::json load_wpt_json(const std::string& name);

}  // namespace kelvo::url::test
