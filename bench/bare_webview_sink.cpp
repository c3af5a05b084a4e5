// A bare WebKitGTK program that receives an installer's chunks the plainest way the web view
// allows: one window, one script message handler with reply, each message the chunk's base64
// text, decoded and appended to a file. It is the yardstick for the real program's update
// download (see tests/e2e/e2e_bench.cpp), which runs it in the same namespace and the same run.
//
// Usage: bare_webview_sink CHUNKS OUTPUT_FILE
// Prints the page's {"ms":...,"mbps":...} on standard output; exit code 0 on success.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/stream_page.h"
#include "src/main/base64.h"

namespace {

// State shared by main, which opens and closes `fd`, and on_message, which works through the
// pointer given when the signal is connected. `received` counts the bytes write accepted, not the
// text length, and `failed` stays set once a write has failed.
struct Sink {
    int fd = -1;
    std::vector<std::uint8_t> buffer;
    unsigned long long received = 0;
    std::string result;
    bool failed = false;
};

void reply_text(WebKitScriptMessageReply* reply, JSCValue* value, const std::string& text) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* sink = static_cast<Sink*>(data);
    char* text = jsc_value_to_string(value);
    const std::size_t size = std::strlen(text);
    // An opening brace is not a base64 symbol, so the first character alone tells the final JSON
    // result from a chunk. The text is copied into `result` before it is freed.
    if (size > 0 && text[0] == '{') {
        sink->result = text;
        g_free(text);
        reply_text(reply, value, "done");
        gtk_main_quit();
        return TRUE;
    }
    const std::size_t need = kelvo::app::base64_decode_capacity(size);
    // The buffer only grows, so with chunks of equal size it is resized on the first one alone.
    if (sink->buffer.size() < need) {
        sink->buffer.resize(need);
    }
    auto n = kelvo::app::decode_base64_into(std::string_view(text, size), sink->buffer);
    g_free(text);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done`. When decoding fails,
    // `n` is empty: nothing is written, `received` stays as it was, and the total checked in main
    // comes out short.
    while (n && done < *n) {
        ssize_t w = ::write(sink->fd, sink->buffer.data() + done, *n - done);
        if (w <= 0) {
            sink->failed = true;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    sink->received += done;
    reply_text(reply, value, std::to_string(sink->received));
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CHUNKS OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    const int chunks = std::atoi(argv[1]);
    gtk_init(nullptr, nullptr);
    Sink sink;
    sink.fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (sink.fd < 0) {
        std::perror(argv[2]);
        return 1;
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "sink",
                                                                           nullptr);
    // Connected before the page is loaded, because its script starts sending by itself. The
    // handler keeps a pointer to main's local `sink`, which outlives the main loop.
    g_signal_connect(content, "script-message-with-reply-received::sink", G_CALLBACK(on_message),
                     &sink);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);

    // The chunk sender has to come first, since the lines after it call streamChunks at once. Its
    // result is posted as JSON text, whose leading brace makes on_message end the main loop.
    const std::string html = "<!doctype html><html><head><script>" +
                             kelvo::bench::stream_page_script() +
                             "\nvar sink = window.webkit.messageHandlers.sink;\n"
                             "streamChunks(function (t) { return sink.postMessage(t); }, " +
                             std::to_string(chunks) +
                             ").then(function (r) { sink.postMessage(JSON.stringify(r)); });\n"
                             "</script></head><body>sink</body></html>";
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "https://sink.invalid/");
    gtk_main();

    ::close(sink.fd);
    // Catches failed decodes as well as failed writes. For 64 chunks the total must be 64 *
    // 1048576 = 67108864; one chunk that does not decode leaves 66060288 and gives exit code 1.
    if (sink.failed || sink.received != static_cast<unsigned long long>(chunks) * (1u << 20)) {
        std::fprintf(stderr, "received %llu bytes\n", sink.received);
        return 1;
    }
    std::printf("%s\n", sink.result.c_str());
    return 0;
}
