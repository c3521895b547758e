#include "common/plain_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "common/platform_files.h"

namespace vx {

PlainFileRead ReadPlainFile(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    const int fd = OpenForReading(path);
    if (fd < 0) return errno == ENOENT ? PlainFileRead::Missing : PlainFileRead::Failed;
    struct stat st {};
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

bool ReplaceFile(const std::string& path, std::string_view content) {
    std::string temp = path + ".XXXXXX";
    const int fd = CreateUniqueFile(temp);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ReplaceExisting(temp, path);
    if (!ok) RemoveFile(temp);
    return ok;
}

}  // namespace vx
