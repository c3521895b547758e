/*
 * Carries the control channel over a Unix stream socket whose file name holds the listening
 * process's id. Listening and listing both go through ChannelFolder, so with the same environment
 * they settle on the same private folder, and a folder that fails its checks stops both. A client
 * passes a listed path to ConnectLocal; from then on both ends use SocketConnection, whose reads
 * and writes do not block. The connection or listener made from a descriptor owns it and closes
 * it.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "control/local_channel.h"

namespace vx {

namespace {

// ListenLocal puts the process id between these two, as in window-4321.sock, and ListChannels
// reads it back out, so both must agree on the form.
constexpr const char* kPrefix = "window-";
constexpr const char* kSuffix = ".sock";

// A folder that is this user's alone: made 0700 when missing, refused
// when it is a link, another user's, or open to others.
bool PrivateFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    // EEXIST is let through above, so the folder found may be anyone's and has to pass the checks
    // below. lstat does not follow a link, so a link fails S_ISDIR even when it leads to a folder.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    // 077 masks the group and other bits: 0750 leaves 050 and is refused, 0700 leaves 0.
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        error = path + " is not private to this user (mode 0700, owned by the user)";
        return false;
    }
    return true;
}

std::string ChannelFolder(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime == '/' ? runtime : "";
    if (!base.empty()) {
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) base.clear();
    }
    const std::string folder = base.empty() ? "/tmp/vexilon64-" + std::to_string(::getuid()) : base + "/vexilon64";
    return PrivateFolder(folder, error) ? folder : std::string();
}

bool FillAddress(const std::string& path, sockaddr_un& addr, std::string& error) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // The >= keeps a byte for the terminator copied below; with Linux's 108-byte sun_path the
    // longest path is 107 bytes.
    if (path.size() >= sizeof addr.sun_path) {
        error = "the socket's path is too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Asks the kernel who is at the other end, so nothing the client sends counts; a failed query
// means not the same user.
bool SameUser(int fd) {
#if defined(SO_PEERCRED)
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
#else
    uid_t uid;
    gid_t gid;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#endif
}

class SocketConnection final : public LocalConnection {
public:
    explicit SocketConnection(int fd) : fd_(fd) {}
    ~SocketConnection() override { ::close(fd_); }

    long Read(char* buffer, size_t n) override {
        // MSG_DONTWAIT matters on the client's end, whose socket ConnectLocal leaves in blocking
        // mode. A count of 0 from recv is the other end's close, which is why it becomes -1 while
        // an empty channel becomes 0.
        const ssize_t got = ::recv(fd_, buffer, n, MSG_DONTWAIT);
        if (got > 0) return got;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
        return -1;
    }
    long Write(const char* data, size_t n) override {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE
        // would by default end the process.
        const ssize_t put = ::send(fd_, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put >= 0) return put;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        return -1;
    }
    bool WaitReadable(int ms) override {
        pollfd p{fd_, POLLIN, 0};
        int rc;
        do rc = ::poll(&p, 1, ms);
        while (rc < 0 && errno == EINTR);
        return rc > 0;
    }
    intptr_t Descriptor() const override { return fd_; }

private:
    int fd_;
};

class SocketListener final : public LocalListener {
public:
    SocketListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~SocketListener() override {
        ::close(fd_);
        ::unlink(path_.c_str());
    }

    std::unique_ptr<LocalConnection> Accept(std::string& refused) override {
        // Refused clients are passed over within the same call, so one of them does not hide an
        // acceptable client queued behind it.
        for (;;) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return nullptr;  // none waiting (or a client gone before it was taken)
            if (SameUser(fd)) return std::make_unique<SocketConnection>(fd);
            ::close(fd);
            refused = "a client of another user was refused";
        }
    }
    intptr_t Descriptor() const override { return fd_; }
    const std::string& Address() const override { return path_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace

std::unique_ptr<LocalListener> ListenLocal(std::string& error) {
    const std::string folder = ChannelFolder(error);
    if (folder.empty()) return nullptr;
    const std::string path = folder + "/" + kPrefix + std::to_string(::getpid()) + kSuffix;
    sockaddr_un addr;
    if (!FillAddress(path, addr, error)) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    ::unlink(path.c_str());  // one this process id left behind
    // Nothing can connect before listen, so the mode is already 0600 when the first client gets
    // in.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 128) != 0) {
        // The text is taken before close and unlink, which may overwrite errno.
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::make_unique<SocketListener>(fd, path);
}

std::vector<std::string> ListChannels() {
    std::string error;
    const std::string folder = ChannelFolder(error);
    if (folder.empty()) return {};
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0 || name.size() <= std::strlen(kPrefix) + std::strlen(kSuffix) ||
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), nullptr, 10);
        // Signal 0 only tests for the process. Just ESRCH proves it gone; EPERM means it exists
        // under another user, so the entry stays.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlink(entry.path().c_str());  // its program ended without removing it
            continue;
        }
        found.emplace_back(entry.last_write_time(ec), entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

std::unique_ptr<LocalConnection> ConnectLocal(const std::string& address, std::string& error) {
    sockaddr_un addr;
    if (!FillAddress(address, addr, error)) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = address + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SocketConnection>(fd);
}

}  // namespace vx
