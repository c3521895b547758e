#include "common/platform_files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace vx {

namespace {

// UTF-8 to the wide form the system's file calls take. Text that is not
// UTF-8 is read in the ANSI code page, as the narrow calls would.
std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    UINT codePage = CP_UTF8;
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    }
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), n);
    return out;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(Wide(utf8)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8(path.native()); }

std::string NativePath(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

int OpenForReading(const std::string& path) {
    // Shared for deleting too, so a save can replace the file while it is
    // read; _O_BINARY, or the C library would turn CR LF into LF.
    const HANDLE h =
        CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        errno = (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? ENOENT : EACCES;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

int OpenForWriting(const std::string& path, bool append, bool& fifo) {
    fifo = false;
    return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | (append ? _O_APPEND : _O_TRUNC),
                  _S_IREAD | _S_IWRITE);
}

std::FILE* OpenStreamOn(int fd, const char* mode) {
    std::FILE* f = _fdopen(fd, mode[0] == 'a' ? "ab" : "wb");
    if (!f) _close(fd);
    return f;
}

int StreamDescriptor(std::FILE* stream) { return _fileno(stream); }

int CreateUniqueFile(std::string& pathTemplate) {
    constexpr std::string_view kMarker = "XXXXXX";
    if (pathTemplate.size() < kMarker.size() ||
        std::string_view(pathTemplate).substr(pathTemplate.size() - kMarker.size()) != kMarker) {
        errno = EINVAL;
        return -1;
    }
    static std::atomic<unsigned> counter{0};
    const size_t at = pathTemplate.size() - kMarker.size();
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long seed = GetTickCount64() * 7919u + GetCurrentProcessId() * 104729u +
                                  counter.fetch_add(1, std::memory_order_relaxed) * 2654435761u;
        for (size_t i = 0; i < kMarker.size(); ++i) {
            pathTemplate[at + i] = kDigits[seed % 36];
            seed /= 36;
        }
        const int fd =
            _wopen(Wide(pathTemplate).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool ReplaceExisting(const std::string& from, const std::string& to) {
    // rename() of the C library refuses when the target exists, so every
    // save after the first would fail. A target held open for a moment (a
    // reader without delete sharing, another save, a virus scanner) makes
    // the move fail briefly: try again for up to a second.
    const std::wstring source = Wide(from), target = Wide(to);
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD e = GetLastError();
        if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt >= 100) return false;
        Sleep(10);
    }
}

bool KeepPermissions(const std::string&, int) { return true; }

bool FlushToDisk(int fd) { return _commit(fd) == 0; }

void FlushFolderOf(const std::string&) {}

bool OwnPlainFile(const std::string& path, std::chrono::system_clock::time_point& modified) {
    // Files in the user's own settings folder are the user's; a link or a
    // folder is left alone.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // 100 ns steps since 1601 to seconds since 1970.
    const uint64_t stamp = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // No time_t on the way: it is 32-bit in the 32-bit build.
    const auto seconds = static_cast<int64_t>(stamp / 10000000ull) - int64_t{11644473600};
    modified = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    return true;
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool ProcessRunning(long pid) {
    if (pid <= 0) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

std::FILE* OpenStream(const std::string& path, const char* mode) {
    std::wstring wideMode = Wide(mode);
    if (wideMode.find(L'b') == std::wstring::npos) wideMode += L'b';
    return _wfopen(Wide(path).c_str(), wideMode.c_str());
}

std::string UserSettingsBase() {
    // The variable first, so a test or a portable setup can point it elsewhere.
    if (const wchar_t* env = _wgetenv(L"LOCALAPPDATA"); env && *env) return Utf8(env);
    wchar_t folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return Utf8(folder);
    return {};
}

}  // namespace vx
