/*
 * Answers permission requests of web views from stored answers or, where there is none, from a
 * dialog. A request is reduced to a key of kind and origin; a stored answer for that key settles
 * it at once, otherwise it waits on the key's one open dialog, and settle later answers all that
 * wait there together. State queries read the same stored answers without opening a dialog. The
 * maps have no lock, so all of this has to stay on the event-loop thread.
 */
#include "shell/permission_prompt.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/desktop_notifier.h"
#include "shell/glib_ptr.h"

namespace kelvo::shell {
namespace {

// Each kind is answered separately. CameraAndMicrophone is a kind of its own, so allowing the
// camera and then the microphone does not answer a later request for both at once.
enum class Kind {
    Notifications,
    Location,
    Camera,
    Microphone,
    CameraAndMicrophone,
    Screen,
    Clipboard
};

// The text completes the sentence "<origin> wants to ..." in the dialog, so each entry starts with
// a plain verb.
const char* what_is_asked(Kind kind) {
    switch (kind) {
        case Kind::Notifications:
            return "show notifications";
        case Kind::Location:
            return "know your location";
        case Kind::Camera:
            return "use your camera";
        case Kind::Microphone:
            return "use your microphone";
        case Kind::CameraAndMicrophone:
            return "use your camera and microphone";
        case Kind::Screen:
            return "share your screen";
        case Kind::Clipboard:
            return "see text and images copied to the clipboard";
    }
    return "";
}

// The defaulted comparison orders by kind and then by origin, which is what lets the key serve in
// std::map; both must be equal for an answer to apply.
struct Key {
    Kind kind;
    std::string origin;
    auto operator<=>(const Key&) const = default;
};

// One open dialog and the requests it will answer. Requests for the same key that arrive while it
// is open join the list, so the user is asked once for all of them.
struct Prompt {
    GtkWidget* dialog = nullptr;
    std::vector<GObjectPtr<WebKitPermissionRequest>> waiting;
};

// The answers of this run and the open prompts; one per process, on the event-loop thread.
struct Permissions {
    // A key gets an entry here only by a click on Allow or Block.
    std::map<Key, bool> answers;
    // An entry exists from the first unanswered request for its key until settle removes it; its
    // presence means that a dialog is already up.
    std::map<Key, Prompt> prompts;
};

// Allocated once and never deleted, so no destructor releases the held requests while the process
// exits.
Permissions& permissions() {
    static auto* instance = new Permissions;
    return *instance;
}

std::string origin_of_uri(const char* uri) {
    if (uri == nullptr) {
        return "";
    }
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    GCharPtr text(webkit_security_origin_to_string(origin));
    webkit_security_origin_unref(origin);
    return text ? text.get() : "";
}

// Gives nothing for request types that have no dialog text here; the caller then leaves the
// request to WebKit.
std::optional<Kind> kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        return Kind::Notifications;
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        return Kind::Location;
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        return Kind::Clipboard;
    }
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen capture arrives as the same request type as camera and microphone, so it is
        // tested first; otherwise the user would be asked about the wrong device.
        if (webkit_user_media_permission_is_for_display_device(media)) {
            return Kind::Screen;
        }
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) {
            return Kind::CameraAndMicrophone;
        }
        return video ? Kind::Camera : Kind::Microphone;
    }
    return std::nullopt;
}

void answer(WebKitPermissionRequest* request, bool allowed) {
    if (allowed) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
}

// Answers every request waiting on the prompt and forgets it; `remembered` keeps the answer.
void settle(const Key& key, bool allowed, bool remember) {
    auto& self = permissions();
    auto it = self.prompts.find(key);
    // This is the normal end of the second call for a dialog: its response has already settled the
    // key, and the destroy signal that follows finds nothing left to do.
    if (it == self.prompts.end()) {
        return;
    }
    // The list is moved out and the entry erased before any request is answered, and the answer is
    // stored first as well. A request that arrives while these are being answered therefore meets
    // finished state, not a half-settled prompt.
    auto waiting = std::move(it->second.waiting);
    self.prompts.erase(it);
    if (remember) {
        self.answers[key] = allowed;
    }
    for (auto& request : waiting) {
        answer(request.get(), allowed);
    }
}

// Heap copy of the key for a signal handler. Each of the two connections has its own, because each
// deletes its data when its closure goes away.
struct DialogData {
    Key key;
};

// Shows the dialog and returns at once; the answer arrives later through the signals. The caller
// must already have put the request on the key's waiting list.
void ask(const Key& key, WebKitWebView* webview) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
    // For a web view that is in no window GTK returns the topmost widget, which need not be a
    // window, so the type is checked before the cast.
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    std::string origin = key.origin.empty() ? std::string("This page") : key.origin;
    // The origin is passed as an argument to "%s", so a percent sign in it is shown and not read
    // as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        (origin + " wants to " + what_is_asked(key.kind)).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Permission request");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Block", GTK_RESPONSE_REJECT, "_Allow",
                           GTK_RESPONSE_ACCEPT, nullptr);
    // Enter refuses: nothing is given away by a key pressed for the page.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    permissions().prompts[key].dialog = dialog;
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
            Key key = static_cast<DialogData*>(data)->key;
            // Closing the dialog sends another response, such as GTK_RESPONSE_DELETE_EVENT: the
            // waiting requests are refused, but nothing is stored.
            bool answered = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
            settle(key, response == GTK_RESPONSE_ACCEPT, answered);
            // Must come after settle. Destroying the dialog emits "destroy", whose handler refuses
            // whatever still waits, so in the other order a click on Allow would end as a refusal.
            gtk_widget_destroy(GTK_WIDGET(dialog));
        }),
        new DialogData{key},
        [](gpointer data, GClosure*) { delete static_cast<DialogData*>(data); }, GConnectFlags(0));
    // Destroyed with its window before an answer: refuse, and ask again another time.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            settle(static_cast<DialogData*>(data)->key, false, false);
        }),
        new DialogData{key},
        [](gpointer data, GClosure*) { delete static_cast<DialogData*>(data); }, GConnectFlags(0));
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer) {
    try {
        if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
            // Device names follow the camera and microphone answer; they are never asked for.
            std::string origin = origin_of_uri(webkit_web_view_get_uri(webview));
            auto& answers = permissions().answers;
            bool allowed = false;
            // One allowed answer among the three is enough: with the camera blocked and the
            // microphone allowed, the result is true. With no answer stored the request is denied
            // and no dialog appears.
            for (Kind kind : {Kind::Camera, Kind::Microphone, Kind::CameraAndMicrophone}) {
                auto it = answers.find(Key{kind, origin});
                allowed = allowed || (it != answers.end() && it->second);
            }
            answer(request, allowed);
            return TRUE;
        }
        auto kind = kind_of(request);
        if (!kind) {
            return FALSE;  // the web view's own answer
        }
        Key key{*kind, origin_of_uri(webkit_web_view_get_uri(webview))};
        auto& self = permissions();
        if (auto it = self.answers.find(key); it != self.answers.end()) {
            answer(request, it->second);
            return TRUE;
        }
        // Has to be read before the next line, where operator[] creates the entry; read afterwards
        // it would be true for a first request and no dialog would open.
        bool open = self.prompts.contains(key);
        // The reference keeps the request alive after this handler returns, since it is answered
        // only when the dialog is.
        self.prompts[key].waiting.push_back(GObjectPtr<WebKitPermissionRequest>::add_ref(request));
        if (!open) {
            ask(key, webview);
        }
    } catch (...) {
        // An exception must not pass into the C code that emits the signal, so it ends here and
        // the request is denied.
        g_critical("kelvo: a permission request failed");
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

gboolean on_permission_query(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
    std::string name = webkit_permission_state_query_get_name(query);
    // Only these five names are answered from the stored answers; for others FALSE leaves the
    // query to WebKit.
    std::optional<Kind> kind;
    if (name == "notifications") {
        kind = Kind::Notifications;
    } else if (name == "geolocation") {
        kind = Kind::Location;
    } else if (name == "camera") {
        kind = Kind::Camera;
    } else if (name == "microphone") {
        kind = Kind::Microphone;
    } else if (name == "clipboard-read") {
        kind = Kind::Clipboard;
    }
    if (!kind) {
        return FALSE;
    }
    WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
    GCharPtr text(webkit_security_origin_to_string(origin));
    auto& answers = permissions().answers;
    // The key matches only because origin_of_uri uses the same WebKit function to write the
    // origin; a change to one has to be made to the other.
    auto it = answers.find(Key{*kind, text ? text.get() : ""});
    // Without a stored answer the page learns that it would be asked, also after a dialog that was
    // closed without a choice.
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
    if (it != answers.end()) {
        state = it->second ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED;
    }
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    auto* app = static_cast<App*>(data);
    // The click callback captures this reference, so the notification is still there when the user
    // clicks, long after the signal has ended.
    auto held = GObjectPtr<WebKitNotification>::add_ref(notification);
    const gchar* title = webkit_notification_get_title(notification);
    const gchar* body = webkit_notification_get_body(notification);
    show_desktop_notification(app->context().product_name,
                              DesktopNotification{title ? title : "",
                                                  body ? body : "",
                                                  {{"default", "Open"}},
                                                  [held](const std::string&) {
                                                      webkit_notification_clicked(held.get());
                                                  }});
    // TRUE tells WebKit that the notification has been shown, so it shows none itself.
    return TRUE;
}

}  // namespace

// The app is passed as a bare pointer and must outlive the web view's signals.
void install_permission_prompts(App& app, WebKitWebView* webview) {
    g_signal_connect(webview, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(webview, "query-permission-state", G_CALLBACK(on_permission_query), nullptr);
    g_signal_connect(webview, "show-notification", G_CALLBACK(on_show_notification), &app);
}

}  // namespace kelvo::shell
