// libFuzzer target for the quoting of the init script's values.
//
// The literal that quote_js_string writes must be a single JavaScript string expression whose
// value is the input text; ill-formed UTF-8 reads back with each maximal ill-formed subsequence
// as U+FFFD. JavaScriptCore evaluates it, in a strict-mode function so that a legacy octal escape
// would fail, and the value is compared with ICU's conversion of the input with the same
// substitution.

#include <jsc/jsc.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "src/main/init_script.h"

namespace {

using kelvo::fuzz::require;

// The input as UTF-8 with every maximal ill-formed subsequence replaced by U+FFFD.
std::string repaired_utf8(std::string_view bytes) {
    std::string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(s, i, length, c);
        char buffer[4];
        std::int32_t written = 0;
        UBool failed = false;
        U8_APPEND(buffer, written, 4, c, failed);
        out.append(buffer, static_cast<std::size_t>(written));
    }
    return out;
}

// JavaScriptCore keeps every program it compiled in its virtual machine's code cache, and no two
// fuzz inputs are the same program; a fresh machine every so often keeps the memory flat.
JSCContext* context_for_next_input() {
    static JSCContext* context = nullptr;
    static unsigned runs = 0;
    if (context == nullptr || ++runs % 256 == 0) {
        if (context != nullptr) {
            g_object_unref(context);
        }
        context = jsc_context_new();
    }
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string literal = kelvo::app::quote_js_string(text);
    // A literal that ended early could smuggle a statement in; inside a function body the rest
    // would then be a syntax error or change the returned value.
    const std::string program = "(function(){'use strict';return " + literal + ";})()";

    JSCContext* context = context_for_next_input();
    JSCValue* value =
        jsc_context_evaluate(context, program.data(), static_cast<gssize>(program.size()));
    JSCException* exception = jsc_context_get_exception(context);
    require(exception == nullptr);
    require(jsc_value_is_string(value));
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize got_size = 0;
    const auto* got = static_cast<const char*>(g_bytes_get_data(bytes, &got_size));
    require(std::string_view(got, got_size) == repaired_utf8(text));
    g_bytes_unref(bytes);
    g_object_unref(value);
    jsc_context_clear_exception(context);
    return 0;
}
