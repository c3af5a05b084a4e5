/*
 * Follows each download of a web context from its start to a notification about its end. A state
 * object attached to the download links the signal handlers: choosing the destination claims a
 * free file name and records it, a failure gives the claim back, and a finish reports where the
 * file went. WebKit emits its finished signal after a failure as well, so a flag in that state
 * keeps the user from being told twice. The naming and claiming functions hold no state of their
 * own.
 */
#include "shell/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/process.h"
#include "shell/app.h"
#include "shell/desktop_notifier.h"
#include "shell/glib_ptr.h"

namespace kelvo::shell {
namespace {

// Leaves room for the number added later: the longest suffix, " (999)", makes 206 bytes, below the
// usual limit of 255 for a file name.
constexpr size_t kMaxNameBytes = 200;
constexpr int kMaxTries = 1000;

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cut_utf8(std::string text, size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it stands
    // before a first byte. With limit 200 and a two-byte character at 199 and 200, the byte at 200
    // is a continuation, so 199 bytes remain.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

// Puts the number before the last extension: "report.pdf" with 1 gives "report (1).pdf", and
// "a.tar.gz" gives "a.tar (1).gz". "README" and ".profile" get it at the end.
std::string numbered(const std::string& name, int n) {
    // The extension is what follows the last dot, unless that dot starts the name.
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return name + " (" + std::to_string(n) + ")";
    }
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

// What one download knows about itself; lives as long as the download object.
struct DownloadState {
    App* app = nullptr;
    // The path stays empty until a name has been claimed, which release_claim takes as nothing to
    // remove.
    ClaimedFile file;
    std::string name;
    // Set by whichever handler first reports a failure; the handlers that run afterwards see it
    // and stay silent.
    bool failed = false;
    std::string error;
};

DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "kelvo-download"));
}

// Removes the claimed file when it is still the empty one we made: a failed download leaves
// nothing behind that looks like a saved file, and never touches a file of anyone else.
void release_claim(const ClaimedFile& file) {
    struct stat info {};
    if (file.path.empty() || ::lstat(file.path.c_str(), &info) != 0) {
        return;
    }
    // Device and inode identify the file created by claim_free_file, so another file that has
    // since taken the same path is left alone. lstat does not follow a symbolic link there. A file
    // with any content is kept too.
    if (info.st_dev == file.device && info.st_ino == file.inode && info.st_size == 0) {
        ::unlink(file.path.c_str());
    }
}

// Only a failure to start the program is noticed, and it is just logged.
void open_folder(const std::string& dir) {
    auto started = platform::start_process({"xdg-open", {dir}}, platform::ChildOutput::Discard);
    if (!started) {
        g_warning("kelvo: cannot open the download folder: %s", started.error().c_str());
    }
}

// Both the click on the notification and its button open the folder, so the callback ignores the
// key. It holds its own copy of the path because it runs long after this function has returned.
void tell_user(App& app, const std::string& summary, const std::string& body) {
    std::string dir = user_download_dir();
    show_desktop_notification(
        app.context().product_name,
        DesktopNotification{summary,
                            body,
                            {{"default", "Open folder"}, {"open-folder", "Open folder"}},
                            [dir](const std::string&) { open_folder(dir); }});
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    auto* state = state_of(download);
    // The caller is C code, so exceptions end here and become an ordinary failed download.
    try {
        std::string dir = user_download_dir();
        if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) {
            state->error = "cannot make the download folder " + dir + ": " + std::strerror(errno);
        } else if (auto claimed =
                       claim_free_file(dir, safe_download_name(suggested ? suggested : ""))) {
            state->file = *claimed;
            // Skips the folder and the slash after it, leaving the name really claimed, such as "a
            // (1).pdf" where "a.pdf" was suggested.
            state->name = claimed->path.substr(dir.size() + 1);
            // The file is ours and empty: the web view may replace it with the finished download.
            webkit_download_set_allow_overwrite(download, TRUE);
            webkit_download_set_destination(download, claimed->path.c_str());
            return TRUE;
        } else {
            state->error = claimed.error();
        }
    } catch (const std::exception& e) {
        state->error = e.what();
    }
    // Must be set before the cancel below, which makes WebKit emit its failed signal; on_failed
    // would otherwise send a second, less exact message.
    state->failed = true;
    tell_user(*state->app, "Download failed",
              std::string(suggested ? suggested : "download") + ": " + state->error);
    webkit_download_cancel(download);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    auto* state = state_of(download);
    if (state->failed) {
        return;  // already told
    }
    state->failed = true;
    release_claim(state->file);
    // The name is empty when the download failed before a destination was chosen.
    std::string name = state->name.empty() ? "download" : state->name;
    tell_user(*state->app, "Download failed",
              name + ": " + (error != nullptr ? error->message : "unknown error"));
}

void on_finished(WebKitDownload* download, gpointer) {
    auto* state = state_of(download);
    if (state->failed) {
        return;
    }
    // Takes the folder from the claimed path by cutting off the name and its slash:
    // "/home/u/Downloads/a.pdf" gives "/home/u/Downloads", and the message shows just "Downloads".
    std::string dir = state->file.path.substr(0, state->file.path.size() - state->name.size() - 1);
    std::string folder = dir.substr(dir.rfind('/') + 1);
    tell_user(*state->app, "Download complete", state->name + " was saved in " + folder);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* state = new DownloadState;
    state->app = static_cast<App*>(data);
    // Attached before the signals are connected, because the handlers use the state without
    // checking for null. GLib calls the deleter when the download object goes away, so nothing
    // else may free it.
    g_object_set_data_full(G_OBJECT(download), "kelvo-download", state,
                           [](gpointer p) { delete static_cast<DownloadState*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    // Backslashes count as separators too, so "C:\tmp\a.pdf" becomes "a.pdf". A suggestion that
    // ends in a separator leaves nothing and becomes "download".
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        suggested = suggested.substr(slash + 1);
    }
    std::string name;
    for (char c : suggested) {
        auto byte = static_cast<unsigned char>(c);
        // Drops control bytes only; bytes from 0x80 up pass, so UTF-8 names survive.
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        // Holds only while the name is still empty, so dots and blanks are removed at the front
        // but kept inside: " ..my file.txt" becomes "my file.txt".
        if (name.empty() && (c == '.' || c == ' ')) {
            continue;
        }
        name.push_back(c);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
        name.pop_back();
    }
    name = cut_utf8(std::move(name), kMaxNameBytes);
    return name.empty() ? "download" : name;
}

std::expected<ClaimedFile, std::string> claim_free_file(const std::string& dir,
                                                        const std::string& name) {
    // Tries the plain name first, then the numbers 1 to 999.
    for (int n = 0; n < kMaxTries; ++n) {
        std::string path = dir + "/" + (n == 0 ? name : numbered(name, n));
        // O_EXCL makes the test for a free name and the creation one step, so two downloads cannot
        // claim the same name. A name in use gives EEXIST and the next one is tried; any other
        // error would hit every name alike and ends the search.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::unexpected("cannot create " + path + ": " + std::strerror(errno));
        }
        // Read through the open descriptor, so the identity recorded is that of the file just
        // created, whatever happens to the path.
        struct stat info {};
        ::fstat(fd, &info);
        ::close(fd);
        return ClaimedFile{path, info.st_dev, info.st_ino};
    }
    return std::unexpected("no free name for " + name + " in " + dir);
}

std::string user_download_dir() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string home = g_get_home_dir();
    // GLib answers the home directory itself when the setting names none; downloads never go
    // straight into the home directory.
    if (xdg != nullptr && *xdg != '\0' && home != xdg) {
        return xdg;
    }
    // Used when the setting is missing, empty or the home directory itself. The folder may not
    // exist yet; on_decide_destination makes it before claiming a name.
    return home + "/Downloads";
}

// The address of app is kept by the signal and by each download's state, so app must outlive them.
void install_downloads(App& app, WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace kelvo::shell
