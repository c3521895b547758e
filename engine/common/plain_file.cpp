#include "common/plain_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/platform_files.h"

namespace vx {

PlainFileRead ReadPlainFile(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    const int fd = OpenForReading(path);
    if (fd < 0) return errno == ENOENT ? PlainFileRead::Missing : PlainFileRead::Failed;
    struct stat st {};
    // The open descriptor is examined, not the path, so the file checked is the one read even if
    // the name changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return PlainFileRead::NotPlain;
    }
    PlainFileRead result = PlainFileRead::Ok;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = PlainFileRead::Failed;
            break;
        }
        if (n == 0) break;
        // out never exceeds limit, so this cannot wrap. With limit 5000, a first read of 4096
        // leaves room for 904; a second read of 1000 keeps 904 and reports TooLarge. A file of
        // exactly 5000 bytes ends with a read of 0 and stays Ok.
        const size_t room = limit - out.size();
        out.append(buf, std::min(static_cast<size_t>(n), room));
        if (static_cast<size_t>(n) > room) {
            result = PlainFileRead::TooLarge;
            break;
        }
    }
    ::close(fd);
    return result;
}

namespace {

// Where a write to path lands: a symlink (a chain of them) is followed, so
// the link the user made stays a link. Relative targets are taken from the
// link's own folder.
std::string WriteTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = PathFromUtf8(path);
    // The bound ends a cycle of links. A dangling link still yields its target's name, so the file
    // is created there.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return Utf8FromPath(p);
}

bool WriteAll(int fd, std::string_view content) {
    for (size_t done = 0; done < content.size();) {
        const auto n = ::write(fd, content.data() + done, static_cast<unsigned>(content.size() - done));
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Our temporaries are "NAME~vx64-save-PID-XXXXXX": a mark no one types,
// and the id of the process that made it, so a clean-up can tell a save
// still running from one that died.
constexpr std::string_view kTemporaryMark = "~vx64-save-";

std::string TemporaryPrefix(const std::string& fileName) { return fileName + std::string(kTemporaryMark); }

// The writer's process id from the rest of our name ("PID-XXXXXX"), or 0
// when the name is not one we make.
long TemporaryWriter(std::string_view rest) {
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() != dash + 7) return 0;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    const std::string_view suffix = rest.substr(dash + 1);
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return 0;
    return pid;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view content) {
    std::FILE* f = OpenStream(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool ReplaceFile(const std::string& path, std::string_view content) {
    const std::string target = WriteTarget(path);
    std::string temp = TemporaryPrefix(target) + std::to_string(CurrentProcessId()) + "-XXXXXX";
    const int fd = CreateUniqueFile(temp);
    if (fd < 0) return false;
    // An existing file keeps its permissions; a new one is the owner's only.
    bool ok = KeepPermissions(target, fd);
    ok = ok && WriteAll(fd, content) && FlushToDisk(fd);
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok && errno == 0) errno = error;
    ok = ok && ReplaceExisting(temp, target);
    if (!ok) {
        const int error = errno;  // the failed call's, for the message
        RemoveFile(temp);
        errno = error;
        return false;
    }
    FlushFolderOf(target);
    return true;
}

int RemoveStaleTemporaries(const std::string& path, std::chrono::seconds olderThan) {
    namespace fs = std::filesystem;
    const fs::path target = PathFromUtf8(WriteTarget(path));
    const std::string prefix = TemporaryPrefix(Utf8FromPath(target.filename()));
    std::error_code ec;
    fs::directory_iterator it(target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec);
    if (ec) return 0;
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    for (const fs::directory_entry& e : it) {
        const std::string name = Utf8FromPath(e.path().filename());
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const long writer = TemporaryWriter(std::string_view(name).substr(prefix.size()));
        // A save still running in another instance keeps its file.
        if (writer == 0 || ProcessRunning(writer)) continue;
        const std::string file = Utf8FromPath(e.path());
        std::chrono::system_clock::time_point modified;
        if (!OwnPlainFile(file, modified)) continue;
        if (now - modified < olderThan) continue;  // perhaps another instance saving right now
        if (RemoveFile(file)) ++removed;
    }
    return removed;
}

}  // namespace vx
