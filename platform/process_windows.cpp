// Child processes on Windows, through CreateProcessW.
//
// A child inherits exactly its three standard handles: they are made inheritable copies and
// named in the start-up attribute list, so no other handle of this process (files, the other
// end of an output pipe) leaks into it, whatever other threads open meanwhile.

#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/env.h"
#include "platform/windows_command_line.h"
#include "platform/windows_text.h"

namespace kelvo::platform {
namespace {

// Owns one kernel handle and closes it when dropped.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset(HANDLE handle = nullptr) {
        if (m_handle != nullptr) {
            CloseHandle(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

std::string last_error_text() {
    return windows_error_text(GetLastError());
}

SECURITY_ATTRIBUTES inheritable() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    return attributes;
}

std::expected<UniqueHandle, std::string> open_null_device(DWORD access) {
    auto attributes = inheritable();
    HANDLE handle = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::unexpected(last_error_text());
    }
    return UniqueHandle(handle);
}

// An inheritable copy of one of this process's standard handles; the null device when the
// process has none (a program without a console).
std::expected<UniqueHandle, std::string> inherit_standard(DWORD which, DWORD access) {
    HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) {
        return open_null_device(access);
    }
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return open_null_device(access);
    }
    return UniqueHandle(copy);
}

// The program's full path: a name without a path separator is looked up in the directories of
// PATH, with ".exe" added when it has no extension; the current directory is not searched.
std::expected<std::wstring, std::string> resolve_program(const std::string& program) {
    if (program.empty()) {
        return std::unexpected(windows_error_text(ERROR_FILE_NOT_FOUND));
    }
    std::wstring name = wide_of(program);
    const bool has_separator = name.find_first_of(L"\\/:") != std::wstring::npos;
    const auto base = name.substr(
        name.find_last_of(L"\\/:") == std::wstring::npos ? 0 : name.find_last_of(L"\\/:") + 1);
    if (base.find(L'.') == std::wstring::npos) {
        name += L".exe";
    }
    auto is_file = [](const std::wstring& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    };
    if (has_separator) {
        if (!is_file(name)) {
            return std::unexpected(windows_error_text(ERROR_FILE_NOT_FOUND));
        }
        return name;
    }
    const std::wstring path = wide_of(read_env_raw("PATH").value_or(""));
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        std::wstring dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') {
            dir = dir.substr(1, dir.size() - 2);
        }
        if (dir.empty()) {
            continue;
        }
        if (dir.back() != L'\\' && dir.back() != L'/') {
            dir.push_back(L'\\');
        }
        if (is_file(dir + name)) {
            return dir + name;
        }
    }
    return std::unexpected(windows_error_text(ERROR_FILE_NOT_FOUND));
}

struct AttributeListFree {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};
using AttributeList =
    std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListFree>;

struct Streams {
    HANDLE input;
    HANDLE output;
    HANDLE error;
};

// Starts the command with the three handles as its standard streams; answers the process
// handle. The thread handle is closed at once.
std::expected<UniqueHandle, std::string> spawn(const ProcessCommand& command, Streams streams) {
    auto application = resolve_program(command.program);
    if (!application) {
        return std::unexpected(application.error());
    }
    auto line = windows_command_line(command.program, command.args);
    if (!line) {
        return std::unexpected(line.error());
    }
    std::wstring command_line = wide_of(*line);

    // The list names each handle once; a handle that serves two streams appears once.
    std::array<HANDLE, 3> handles{};
    std::size_t count = 0;
    for (HANDLE handle : {streams.input, streams.output, streams.error}) {
        bool seen = false;
        for (std::size_t i = 0; i < count; ++i) {
            seen = seen || handles[i] == handle;
        }
        if (!seen) {
            handles[count++] = handle;
        }
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    AttributeList list(
        static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size)));
    if (!list || !InitializeProcThreadAttributeList(list.get(), 1, 0, &size)) {
        return std::unexpected(last_error_text());
    }
    if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
        return std::unexpected(last_error_text());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.input;
    startup.StartupInfo.hStdOutput = streams.output;
    startup.StartupInfo.hStdError = streams.error;
    startup.lpAttributeList = list.get();
    PROCESS_INFORMATION info{};
    const DWORD flags =
        command.creation_flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
    if (!CreateProcessW(application->c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        nullptr, nullptr, &startup.StartupInfo, &info)) {
        return std::unexpected(last_error_text());
    }
    CloseHandle(info.hThread);
    return UniqueHandle(info.hProcess);
}

std::expected<int, std::string> wait_for(const UniqueHandle& process) {
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
        return std::unexpected(last_error_text());
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) {
        return std::unexpected(last_error_text());
    }
    return static_cast<int>(code);
}

// Reads the pipe to its end. Answers 0, or the error code of a failed read.
DWORD drain(HANDLE pipe, std::string& sink) {
    char buffer[16384];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD code = GetLastError();
            return code == ERROR_BROKEN_PIPE ? 0 : code;
        }
        if (n == 0) {
            return 0;
        }
        sink.append(buffer, n);
    }
}

struct Pipe {
    UniqueHandle read;
    UniqueHandle write;  // inheritable
};

std::expected<Pipe, std::string> make_pipe() {
    auto attributes = inheritable();
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &attributes, 0)) {
        return std::unexpected(last_error_text());
    }
    Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
    // Only the child's end is inherited.
    SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

std::expected<std::pair<UniqueHandle, UniqueHandle>, std::string> child_output(ChildOutput output) {
    if (output == ChildOutput::Discard) {
        auto null_device = open_null_device(GENERIC_WRITE);
        if (!null_device) {
            return std::unexpected(null_device.error());
        }
        return std::pair<UniqueHandle, UniqueHandle>(std::move(*null_device), UniqueHandle());
    }
    auto out = inherit_standard(STD_OUTPUT_HANDLE, GENERIC_WRITE);
    if (!out) {
        return std::unexpected(out.error());
    }
    auto err = inherit_standard(STD_ERROR_HANDLE, GENERIC_WRITE);
    if (!err) {
        return std::unexpected(err.error());
    }
    return std::pair<UniqueHandle, UniqueHandle>(std::move(*out), std::move(*err));
}

// Starts the command with inherited input and the output streams `output` names.
std::expected<UniqueHandle, std::string> spawn_inheriting(const ProcessCommand& command,
                                                          ChildOutput output) {
    auto input = inherit_standard(STD_INPUT_HANDLE, GENERIC_READ);
    if (!input) {
        return std::unexpected(input.error());
    }
    auto streams = child_output(output);
    if (!streams) {
        return std::unexpected(streams.error());
    }
    HANDLE out = streams->first.get();
    // With Discard both streams share the one handle of the null device.
    HANDLE err = streams->second ? streams->second.get() : out;
    return spawn(command, {input->get(), out, err});
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process_for_output(const ProcessCommand& command) {
    auto input = open_null_device(GENERIC_READ);
    if (!input) {
        return std::unexpected(input.error());
    }
    auto out = make_pipe();
    if (!out) {
        return std::unexpected(out.error());
    }
    auto err = make_pipe();
    if (!err) {
        return std::unexpected(err.error());
    }
    auto process = spawn(command, {input->get(), out->write.get(), err->write.get()});
    // The parent's copies of the write ends must go, or the reads below never see the end.
    out->write.reset();
    err->write.reset();
    if (!process) {
        return std::unexpected(process.error());
    }

    ProcessOutput result;
    DWORD error_read = 0;
    // Both pipes are read at once: a child that fills one while the other is read would stall.
    std::thread error_reader;
    try {
        error_reader =
            std::thread([&] { error_read = drain(err->read.get(), result.standard_error); });
    } catch (const std::system_error& error) {
        // No thread to read with: let the child go and report it. Closing the read ends makes
        // the child's writes fail instead of blocking.
        out->read.reset();
        err->read.reset();
        (void)wait_for(*process);
        return std::unexpected(error.code().message());
    }
    const DWORD output_read = drain(out->read.get(), result.standard_output);
    error_reader.join();
    auto status = wait_for(*process);
    if (output_read != 0 || error_read != 0) {
        return std::unexpected(windows_error_text(output_read != 0 ? output_read : error_read));
    }
    if (!status) {
        return std::unexpected(status.error());
    }
    result.exit_status = *status;
    return result;
}

std::expected<void, std::string> start_process(const ProcessCommand& command, ChildOutput output) {
    auto process = spawn_inheriting(command, output);
    if (!process) {
        return std::unexpected(process.error());
    }
    // Released at once: Windows keeps no zombie, the handle is all there is to let go of.
    return {};
}

std::expected<int, std::string> run_process_for_status(const ProcessCommand& command,
                                                       ChildOutput output) {
    auto process = spawn_inheriting(command, output);
    if (!process) {
        return std::unexpected(process.error());
    }
    return wait_for(*process);
}

std::expected<std::string, std::string> own_executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::unexpected(last_error_text());
        }
        if (length < path.size()) {
            path.resize(length);
            return narrow_of(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace kelvo::platform
