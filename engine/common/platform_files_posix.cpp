/*
 * Maps the engine's file, process and settings-folder calls onto POSIX system calls. An opened
 * descriptor belongs to the caller until OpenStreamOn takes it, which closes it even when no
 * stream can be made. ReplaceFile runs CreateUniqueFile, KeepPermissions, FlushToDisk,
 * ReplaceExisting and FlushFolderOf in that order, so the content is on the disk before the rename
 * makes it visible.
 */
#include "common/platform_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vx {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::string NativePath(const std::string& path) { return path; }

int OpenForReading(const std::string& path) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int OpenForWriting(const std::string& path, bool append, bool& fifo) {
    fifo = false;
    struct stat st {};
    // stat follows links, so a link to a FIFO or socket is refused as well.
    if (::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        fifo = true;
        errno = ESPIPE;
        return -1;
    }
    // O_NONBLOCK: a FIFO made since the look is refused (ENXIO) or opened
    // at once, never waited on; and O_TRUNC only after the look.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        ::close(fd);
        fifo = true;
        // Set after close, which may change errno itself.
        errno = ESPIPE;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenStreamOn(int fd, const char* mode) {
    std::FILE* f = ::fdopen(fd, mode[0] == 'a' ? "a" : "w");
    if (!f) ::close(fd);
    return f;
}

int StreamDescriptor(std::FILE* stream) { return ::fileno(stream); }

// mkstemp writes the chosen name into the caller's string and creates the file with mode 0600.
int CreateUniqueFile(std::string& pathTemplate) { return ::mkstemp(pathTemplate.data()); }

bool ReplaceExisting(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool KeepPermissions(const std::string& path, int fd) {
    struct stat old {};
    // No old file counts as success and leaves the new file's mode alone. The mask drops the file
    // type: 0100644 becomes 0644.
    return ::stat(path.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool FlushToDisk(int fd) { return ::fsync(fd) == 0; }

void FlushFolderOf(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool OwnPlainFile(const std::string& path, std::chrono::system_clock::time_point& modified) {
    struct stat st {};
    // lstat looks at a link itself, so a link is turned down even when its target is plain.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return false;
    modified = std::chrono::system_clock::from_time_t(st.st_mtime);
    return true;
}

long CurrentProcessId() { return static_cast<long>(::getpid()); }

bool ProcessRunning(long pid) {
    // kill treats 0 and negative ids as process groups. The round trip refuses an id that pid_t
    // cannot hold, which would otherwise name another process.
    if (pid <= 0 || pid != static_cast<long>(static_cast<pid_t>(pid))) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string UserSettingsBase() {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored; HOME is tried next, then the password database.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : ".";
    }
    return (fs::path(home) / ".config").string();
}

}  // namespace vx
