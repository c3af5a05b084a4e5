#include "src/main/offline_page.h"

#include "shell/navigation_error.h"

namespace kelvo::app {
namespace {

constexpr std::string_view kStatusLinePrefix = "کدِ خطا · error ";

constexpr std::string_view kHead =
    "<!doctype html>\n"
    "<html lang=\"fa\" dir=\"rtl\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
    "<title>";

constexpr std::string_view kStyleAndBodyStart =
    "</title>\n"
    "<style>\n"
    "html,body{margin:0;height:100%;background:#0b1220;color:#e6edf6;"
    "font-family:Vazirmatn,\"Segoe UI\",Tahoma,sans-serif}\n"
    "main{min-height:100%;display:flex;flex-direction:column;align-items:center;"
    "justify-content:center;gap:14px;padding:24px;text-align:center}\n"
    "h1{font-size:22px;margin:0}\n"
    "p{margin:0;color:#9fb0c8;line-height:1.9;max-width:520px}\n"
    ".en{direction:ltr;font-size:13px;color:#7f8ea6}\n"
    "button{margin-top:8px;padding:10px 26px;border-radius:12px;border:none;"
    "background:#2f8f5b;color:#fff;font-size:15px;cursor:pointer}\n"
    "small{color:#56657d;direction:ltr}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<main>\n"
    "<div style=\"font-size:44px\">\xF0\x9F\x93\xA1</div>\n"
    "<h1>";

constexpr std::string_view kExplanationAndButton =
    "</h1>\n"
    "<p>به کارسازِ کلوو دسترسی نیست. پیوندِ اینترنت را بررسی کنید؛ هر ده ثانیه خودمان دوباره "
    "میکوشیم.</p>\n"
    "<p class=\"en\">The Kelvo server cannot be reached. Check the internet connection — we "
    "retry every 10 seconds.</p>\n"
    "<button id=\"r\">دوباره بکوش · Retry</button>\n"
    "<small>";

constexpr std::string_view kScriptStart =
    "</small>\n"
    "</main>\n"
    "<script>\n"
    "var U=";

constexpr std::string_view kScriptEnd =
    ";\n"
    "function go(){location.replace(U)}\n"
    "document.getElementById(\"r\").addEventListener(\"click\",go);\n"
    "setInterval(go,10000);\n"
    "</script>\n"
    "</body>\n"
    "</html>\n";

// Writes `text` as a JavaScript string literal for the inside of a script element. Besides the
// quote, the backslash and the control characters, "<", ">" and "&" are escaped so that no
// "</script" or "<!--" can appear, and U+2028 and U+2029 so that older parsers do not take them
// for line ends. Other bytes are copied, so the literal's value is the text itself.
void append_script_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto unicode_escape = [&out](unsigned code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(code >> shift) & 0xF];
        }
    };
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&') {
            unicode_escape(byte);
        } else if (byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            unicode_escape(text[i + 2] == '\xA8' ? 0x2028 : 0x2029);
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
}

}  // namespace

bool should_show_offline_page(bool is_success, int32_t error_status) {
    return !is_success && error_status != shell::kNavigationCancelled;
}

std::string escape_html(std::string_view text) {
    // One pass gives the same text as the four replacements made one after the other in this
    // order, because no replacement brings in a character that a later one would change.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string offline_page_html(const OfflinePageTexts& texts, int32_t error_status) {
    const std::string heading = escape_html(texts.heading);
    const std::string status_line =
        escape_html(std::string(kStatusLinePrefix) + std::to_string(error_status));

    std::string page;
    page.reserve(kHead.size() + kStyleAndBodyStart.size() + kExplanationAndButton.size() +
                 kScriptStart.size() + kScriptEnd.size() + 2 * heading.size() + status_line.size() +
                 2 * texts.retry_address.size() + 2);
    page += kHead;
    page += heading;
    page += kStyleAndBodyStart;
    page += heading;
    page += kExplanationAndButton;
    page += status_line;
    page += kScriptStart;
    append_script_string(page, texts.retry_address);
    page += kScriptEnd;
    return page;
}

}  // namespace kelvo::app
