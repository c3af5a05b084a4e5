#include "src/main/update.h"

#include <array>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fatal.h"
#include "platform/file_io.h"
#include "shell/app.h"
#include "shell/event_loop.h"
#include "src/main/base64.h"
#include "src/main/update_files.h"

namespace kelvo::app {
namespace {

using nlohmann::json;

// The installer kinds, in the order they are tried.
constexpr std::array<std::string_view, 4> kInstallerKinds{".exe", ".msi", ".appimage", ".deb"};
constexpr std::size_t kMaxInstallerName = 128;
constexpr auto kExitDelay = std::chrono::milliseconds(900);

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool kept_in_name(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The decoder's output buffer: one per thread, reused from chunk to chunk so that a download
// allocates it once. A buffer grown far past the usual chunk sizes is released after its chunk.
class ChunkBuffer {
public:
    static constexpr std::size_t kKeep = 16 * 1024 * 1024;

    explicit ChunkBuffer(std::size_t size) {
        // Only growing writes: within the size already held, nothing is zeroed or copied.
        if (s_bytes.size() < size) {
            s_bytes.resize(size);
        }
    }
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    ~ChunkBuffer() {
        if (s_bytes.size() > kKeep) {
            std::vector<std::uint8_t>().swap(s_bytes);
        }
    }
    std::span<std::uint8_t> bytes() { return s_bytes; }

private:
    static thread_local inline std::vector<std::uint8_t> s_bytes;
};

std::string start_failure(const std::string& why) {
    return "Failed to start installer: " + why;
}

// The slot that the setup step registered.
std::expected<UpdateSlot*, std::string> lookup_slot(const shell::PageRequest& request) {
    auto* slot = shell::take_app_handle(request).state<UpdateSlot>();
    if (slot == nullptr) {
        return std::unexpected("command " + request.command + ": no update state is managed");
    }
    return slot;
}

template <typename T>
void answer_with(const shell::PageRequest& request, const std::expected<T, std::string>& result) {
    shell::answer_page_request(request, result ? shell::Reply(json(*result))
                                               : shell::Reply(std::unexpected(result.error())));
}

}  // namespace

std::string update_progress_json(const UpdateProgress& progress) {
    return "{\"received\":" + std::to_string(progress.received) +
           ",\"total\":" + std::to_string(progress.total) +
           ",\"percent\":" + std::to_string(progress.percent) + "}";
}

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) {
        return -1;
    }
    const double percent =
        std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    return percent >= 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

std::expected<std::string, std::string> sanitise_installer_name(std::string_view filename) {
    if (auto slash = filename.find_last_of("/\\"); slash != std::string_view::npos) {
        filename.remove_prefix(slash + 1);
    }
    std::string name;
    for (char c : filename) {
        if (kept_in_name(c)) {
            name.push_back(c);
        }
    }
    const auto first = name.find_first_not_of('.');
    if (first == std::string::npos) {
        name.clear();
    } else {
        name = name.substr(first, name.find_last_not_of('.') - first + 1);
    }
    if (name.empty() || name.size() > kMaxInstallerName) {
        return std::unexpected(std::string("bad installer name"));
    }
    const std::string lower = ascii_lower(name);
    for (auto kind : kInstallerKinds) {
        if (lower.ends_with(kind)) {
            return name;
        }
    }
    return std::unexpected(std::string("unsupported installer kind"));
}

platform::ProcessCommand installer_launch(const std::filesystem::path& path) {
    const std::string file = ascii_lower(path.filename().string());
    const std::string text = path.string();
    if (file.ends_with(".exe") || file.ends_with(".msi")) {
        // The empty argument reaches the command line as "", which `start` takes as the title.
        return {"cmd", {"/C", "start", "", text, "/S", "/UPDATE", "/R"}, platform::kCreateNoWindow};
    }
    if (file.ends_with(".appimage")) {
        return {text, {}};
    }
    return {"xdg-open", {text}};
}

std::expected<std::string, std::string> kelvo_update_begin(UpdateSlot& slot,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total) {
    auto name = sanitise_installer_name(filename);
    if (!name) {
        return name;
    }
    auto file = create_update_file(*name);
    if (!file) {
        return std::unexpected(platform::io_error_text(file.error()));
    }
    std::string path = file->string();
    auto state = slot.lock();
    if (!state) {
        return std::unexpected(state.error());
    }
    (*state)->path = path;
    (*state)->total = total.value_or(0);
    (*state)->received = 0;
    return path;
}

std::expected<UpdateProgress, std::string> append_update_chunk(UpdateSlot& slot,
                                                               std::string_view data) {
    ChunkBuffer buffer(base64_decode_capacity(data.size()));
    auto decoded = decode_base64_into(data, buffer.bytes());
    if (!decoded) {
        return std::unexpected(std::string("bad base64"));
    }
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.bytes().data()), *decoded);

    auto state = slot.lock();
    if (!state) {
        return std::unexpected(state.error());
    }
    if (!(*state)->path) {
        return std::unexpected(std::string("no download in progress"));
    }
    if (auto appended = append_update_file(*(*state)->path, bytes); !appended) {
        return std::unexpected(platform::io_error_text(appended.error()));
    }
    (*state)->received += *decoded;
    const std::uint64_t received = (*state)->received;
    const std::uint64_t total = (*state)->total;
    return UpdateProgress{received, total, update_percent(received, total)};
}

std::expected<std::uint64_t, std::string> kelvo_update_chunk(shell::App& app, UpdateSlot& slot,
                                                             std::string_view data) {
    // The slot is unlocked again when append_update_chunk returns, before the event goes out.
    auto progress = append_update_chunk(slot, data);
    if (!progress) {
        return std::unexpected(progress.error());
    }
    (void)emit_update_progress(app, *progress);
    return progress->received;
}

std::expected<std::string, std::string> start_update_installer(UpdateSlot& slot) {
    UpdateSlot::State copy;
    {
        auto state = slot.lock();
        if (!state) {
            return std::unexpected(state.error());
        }
        copy = **state;
    }
    if (!copy.path) {
        return std::unexpected(std::string("no download in progress"));
    }
    const std::filesystem::path path(*copy.path);
    auto size = update_file_size(path);
    if (!size || *size == 0 || *size != copy.received) {
        return std::unexpected(std::string("incomplete download"));
    }
    if (copy.total != 0 && copy.total != copy.received) {
        return std::unexpected(std::string("size mismatch"));
    }
    auto launch = installer_launch(path);
    if (launch.program == *copy.path) {
        if (auto executable = make_owner_executable(path); !executable) {
            return std::unexpected(start_failure(platform::io_error_text(executable.error())));
        }
    }
    if (auto started = platform::start_process(launch, platform::ChildOutput::Discard); !started) {
        return std::unexpected(start_failure(started.error()));
    }
    return *copy.path;
}

std::expected<std::string, std::string> kelvo_update_install(shell::App& app, UpdateSlot& slot) {
    auto started = start_update_installer(slot);
    if (!started) {
        return started;
    }
    try {
        std::thread([&app] { delayed_exit_thread(app); }).detach();
    } catch (const std::system_error& error) {
        platform::fatal_stop(std::string("failed to spawn the exit thread: ") + error.what());
    }
    return started;
}

std::expected<void, std::string> emit_update_progress(shell::App& app,
                                                      const UpdateProgress& progress) {
    return app.emit_json(std::string(kUpdateProgressEvent), update_progress_json(progress));
}

void delayed_exit_thread(shell::App& app) {
    std::this_thread::sleep_for(kExitDelay);
    try {
        if (app.exit(0)) {
            return;
        }
    } catch (...) {
        // Nothing may unwind out of the thread; ending the process below is all that is left.
    }
    // The event loop is gone: the main thread is already tearing the windows down, and they
    // may not be touched from here, so the process ends at once.
    std::fflush(nullptr);
    std::_Exit(0);
}

void run_update_begin(const shell::PageRequest& request) {
    assert(shell::on_event_loop_thread());
    auto slot = lookup_slot(request);
    if (shell::answered_error(request, slot)) {
        return;
    }
    auto filename = shell::take_text_arg(request, "filename");
    if (shell::answered_error(request, filename)) {
        return;
    }
    auto total = shell::read_optional_u64(request, "total");
    if (shell::answered_error(request, total)) {
        return;
    }
    answer_with(request, kelvo_update_begin(**slot, *filename, *total));
}

void run_update_chunk(const shell::PageRequest& request) {
    assert(shell::on_event_loop_thread());
    auto slot = lookup_slot(request);
    if (shell::answered_error(request, slot)) {
        return;
    }
    // A view into the request's own arguments: the chunk text is not copied again.
    auto data = shell::take_text_arg_view(request, "data");
    if (shell::answered_error(request, data)) {
        return;
    }
    answer_with(request, kelvo_update_chunk(shell::take_app_handle(request), **slot, *data));
}

void run_update_install(const shell::PageRequest& request) {
    assert(shell::on_event_loop_thread());
    auto slot = lookup_slot(request);
    if (shell::answered_error(request, slot)) {
        return;
    }
    answer_with(request, kelvo_update_install(shell::take_app_handle(request), **slot));
}

}  // namespace kelvo::app
