#pragma once

// Downloads: every download of the web context is saved into the user's download directory under
// a name that no file has yet, and the user is told with a desktop notification when it ends.
// An existing file is never overwritten or removed: the name is claimed by creating the file
// exclusively before the web view writes it.

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace kelvo::shell {

class App;

// A file name that is safe to create inside a directory, from the name a server suggested: its
// last path part, without control characters and leading dots or blanks, at most 200 bytes;
// "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// A new empty file in `dir` claimed for a download: `name` itself, or "stem (1).ext",
// "stem (2).ext" ... when taken. Fails with the system's text, or when 1,000 names are taken.
struct ClaimedFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};
std::expected<ClaimedFile, std::string> claim_free_file(const std::string& dir,
                                                        const std::string& name);

// The user's download directory: the XDG one, else ~/Downloads.
std::string user_download_dir();

// Handles the downloads of the web context. Event-loop thread only.
void install_downloads(App& app, WebKitWebContext* context);

}  // namespace kelvo::shell
