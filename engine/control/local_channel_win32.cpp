/*
 * Carries the control channel over a named pipe with one instance per client. Each listener also
 * leaves an empty file named as its pipe in a per-user folder, and ListChannels turns those names
 * back into pipe addresses. PipeListener keeps one unconnected instance ready; Accept hands it to
 * a PipeConnection once a client arrives and then makes the next. There is no descriptor to watch
 * here, so the caller has to keep calling Accept and Read.
 */
#include <windows.h>
// clang-format off: sddl.h needs windows.h first
#include <sddl.h>
// clang-format on

#include <string>

#include "common/platform_files.h"
#include "control/local_channel.h"

namespace vx {

namespace {

constexpr const wchar_t* kPipeFolder = L"\\\\.\\pipe\\";
constexpr const wchar_t* kPrefix = L"vexilon64-";
constexpr DWORD kBufferBytes = 64 * 1024;

std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    // The first call only measures, the second fills. A length of 0 would make the call fail,
    // hence the early return above.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Where each window leaves a file named as its pipe, so clients find the
// pipes (Wine lists no pipes); made when missing.
std::wstring RegistryFolder() {
    const std::string base = UserSettingsBase();
    if (base.empty()) return {};
    const std::wstring program = Wide(base) + L"\\Vexilon64";
    const std::wstring folder = program + L"\\control";
    CreateDirectoryW(program.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Whether the process of this id still runs.
bool Running(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle is signalled once the process has ended, so a wait of 0 that times out
    // means it still runs.
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

std::string LastErrorText(const char* what) {
    return std::string(what) + " failed: error " + std::to_string(GetLastError());
}

// The current user's SID as text, for the pipe's access list.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // Called with no buffer to learn the size, so this call is expected to fail. The SID lies
    // inside buffer, which must therefore live until the SID has been turned into text.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    std::wstring sid;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

class PipeConnection final : public LocalConnection {
public:
    explicit PipeConnection(HANDLE h) : h_(h) {}
    // Closed, not disconnected: a disconnect throws away what the client
    // has not read yet, such as the answer that tells it why it is closed.
    // Each instance serves one client, so none is connected again.
    ~PipeConnection() override { CloseHandle(h_); }

    long Read(char* buffer, size_t n) override {
        DWORD avail = 0;
        // Peeking first keeps ReadFile from waiting on the client's blocking handle: it is asked
        // for no more than is there. With room for 4096 bytes and 10 waiting, want is 10.
        if (!PeekNamedPipe(h_, nullptr, 0, nullptr, &avail, nullptr)) return -1;
        if (avail == 0) return 0;
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(n < avail ? n : avail);
        if (!ReadFile(h_, buffer, want, &got, nullptr)) return GetLastError() == ERROR_MORE_DATA ? got : -1;
        return static_cast<long>(got);
    }
    long Write(const char* data, size_t n) override {
        DWORD put = 0;
        // A longer text goes out in pieces: of 100000 bytes at most 65536 are offered here, and
        // the caller sends the rest by the count returned.
        const DWORD chunk = static_cast<DWORD>(n < kBufferBytes ? n : kBufferBytes);
        if (!WriteFile(h_, data, chunk, &put, nullptr)) return GetLastError() == ERROR_NO_DATA ? -1 : 0;
        return static_cast<long>(put);
    }
    bool WaitReadable(int ms) override {
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
        for (;;) {
            DWORD avail = 0;
            // A failed peek counts as readable, so that the caller goes on to Read and gets the
            // -1. The peek comes before the clock, so ms = 0 still looks once.
            if (!PeekNamedPipe(h_, nullptr, 0, nullptr, &avail, nullptr) || avail > 0) return true;
            if (GetTickCount64() >= end) return false;
            Sleep(1);
        }
    }
    intptr_t Descriptor() const override { return -1; }

private:
    HANDLE h_;
};

class PipeListener final : public LocalListener {
public:
    PipeListener(std::wstring name, std::wstring sddl) : name_(std::move(name)), sddl_(std::move(sddl)) {
        address_ = Narrow(name_);
    }
    ~PipeListener() override {
        if (waiting_ != INVALID_HANDLE_VALUE) CloseHandle(waiting_);
        if (!entry_.empty()) DeleteFileW(entry_.c_str());
    }
    // The file that tells clients of this pipe.
    void Register(std::wstring entry) {
        // CREATE_ALWAYS takes over a file left by an earlier process of the same id. entry_ is set
        // only on success, so the destructor deletes only a file this listener wrote.
        HANDLE f = CreateFileW(entry.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        CloseHandle(f);
        entry_ = std::move(entry);
    }

    // The instance clients connect to next; the first one claims the name.
    bool MakeInstance(std::string& error) {
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl_.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
            error = LastErrorText("the pipe's access list");
            return false;
        }
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        // With this flag creation fails if the name already exists, so the listener cannot join a
        // pipe someone else made. Later instances share the name on purpose and must go without
        // it.
        const DWORD open = PIPE_ACCESS_DUPLEX | (first_ ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
        waiting_ = CreateNamedPipeW(name_.c_str(), open,
                                    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                    PIPE_UNLIMITED_INSTANCES, kBufferBytes, kBufferBytes, 0, &sa);
        LocalFree(sd);
        if (waiting_ == INVALID_HANDLE_VALUE) {
            error = LastErrorText("CreateNamedPipe");
            return false;
        }
        first_ = false;
        return true;
    }

    std::unique_ptr<LocalConnection> Accept(std::string& refused) override {
        // There is no instance here when making one failed after the last client; this is the
        // retry, and its error goes out through refused.
        if (waiting_ == INVALID_HANDLE_VALUE && !MakeInstance(refused)) return nullptr;
        // A client may connect between the making of the instance and this call;
        // ERROR_PIPE_CONNECTED reports that and is a success.
        if (ConnectNamedPipe(waiting_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            auto connection = std::make_unique<PipeConnection>(waiting_);
            waiting_ = INVALID_HANDLE_VALUE;
            std::string error;
            // The next client needs a free instance or finds the pipe busy. A failure is dropped
            // here because the next Accept tries again.
            MakeInstance(error);
            return connection;
        }
        if (GetLastError() == ERROR_NO_DATA) {  // came and went before it was taken
            DisconnectNamedPipe(waiting_);
        }
        return nullptr;
    }
    intptr_t Descriptor() const override { return -1; }
    const std::string& Address() const override { return address_; }

private:
    std::wstring name_;
    std::wstring sddl_;
    std::string address_;
    HANDLE waiting_ = INVALID_HANDLE_VALUE;
    bool first_ = true;
    std::wstring entry_;
};

}  // namespace

std::unique_ptr<LocalListener> ListenLocal(std::string& error) {
    const std::wstring sid = UserSid();
    if (sid.empty()) {
        error = "the user's SID could not be read";
        return nullptr;
    }
    // Only this user, and no one over the network.
    const std::wstring sddl = L"D:P(D;;GA;;;NU)(A;;GA;;;" + sid + L")";
    const std::wstring leaf = kPrefix + std::to_wstring(GetCurrentProcessId());
    auto listener = std::make_unique<PipeListener>(std::wstring(kPipeFolder) + leaf, sddl);
    // The pipe is made before its file, so a client that finds the new file has a pipe to connect
    // to.
    if (!listener->MakeInstance(error)) return nullptr;
    const std::wstring folder = RegistryFolder();
    if (folder.empty()) {
        error = "no per-user folder to tell clients of the pipe";
        return nullptr;
    }
    listener->Register(folder + L"\\" + leaf);
    return listener;
}

std::vector<std::string> ListChannels() {
    std::vector<std::string> out;
    const std::wstring folder = RegistryFolder();
    if (folder.empty()) return out;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\" + kPrefix + L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = found.cFileName;
        // wcstoul gives 0 when no digits follow the prefix, and such a file is removed too.
        const DWORD pid = static_cast<DWORD>(wcstoul(name.c_str() + wcslen(kPrefix), nullptr, 10));
        if (pid == 0 || !Running(pid)) {
            DeleteFileW((folder + L"\\" + name).c_str());  // its program ended without removing it
            continue;
        }
        out.push_back(Narrow(std::wstring(kPipeFolder) + name));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}

std::unique_ptr<LocalConnection> ConnectLocal(const std::string& address, std::string& error) {
    const std::wstring name = Wide(address);
    // Busy means every instance is taken until the listener's Accept makes another. Up to 20 waits
    // of 100 ms give it about two seconds; any other error ends the loop at once.
    for (int tries = 0; tries < 20; ++tries) {
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
            SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
            return std::make_unique<PipeConnection>(h);
        }
        if (GetLastError() != ERROR_PIPE_BUSY) break;
        WaitNamedPipeW(name.c_str(), 100);
    }
    error = address + ": " + LastErrorText("CreateFile");
    return nullptr;
}

}  // namespace vx
