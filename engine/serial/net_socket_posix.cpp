/*
 * Makes TCP connections, moves bytes over them and waits for them with BSD sockets, poll and an
 * eventfd. A host name becomes a list of sockaddr bytes; Start begins a non-blocking connect, and
 * the caller repeats Poll until it reports a connection or an error, then calls Take to own the
 * socket. Resolving a name can block, the connects do not. Sends and receives that would have
 * blocked return 0 with nothing moved.
 */
#include "serial/net_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// A finished connect makes the socket ready whether it worked or not; SO_ERROR tells which.
// Reading it also clears it, so it is asked once per outcome.
int ConnectedError(int fd) {
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

// Small writes go out at once (a key is one byte); a peer that vanished
// without a word is found by keepalive within about a minute.
void TuneSocket(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
#ifdef TCP_KEEPIDLE
    // The first two are seconds, the last a number of probes: 30 s of silence, then 3 probes 10 s
    // apart, so a silent peer is given up after about 30 + 3 * 10 = 60 s.
    const int idle = 30, interval = 10, count = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

// strerror_r comes in a GNU and an XSI flavour.
[[maybe_unused]] const char* StrErrorResult(int r, const char* buf) { return r == 0 ? buf : nullptr; }
[[maybe_unused]] const char* StrErrorResult(const char* r, const char*) { return r; }

}  // namespace

ConnectAttempt::~ConnectAttempt() { Cancel(); }

// Leaves firstError_ alone, which Start resets. Since Take empties socket_, a socket already
// handed over is not closed here.
void ConnectAttempt::Cancel() {
    if (socket_ != kNoSocket) ::close(static_cast<int>(socket_));
    socket_ = kNoSocket;
    addresses_.clear();
    next_ = 0;
}

int ResolveHost(const std::string& host, uint16_t port, SocketAddresses& out, bool numericOnly) {
    out.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (r == EAI_ADDRFAMILY || r == EAI_NONAME) {
        // Without a configured address of the family (a loopback-only
        // machine), AI_ADDRCONFIG hides even ::1 and localhost.
        hints.ai_flags &= ~AI_ADDRCONFIG;
        r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    // EAI_SYSTEM puts the real reason in errno; the other resolver codes are not errno numbers and
    // are folded into one.
    if (r != 0) return r == EAI_SYSTEM ? errno : kNetHostUnknown;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
        out.emplace_back(bytes, bytes + a->ai_addrlen);
    }
    freeaddrinfo(list);
    return out.empty() ? kNetHostUnknown : 0;
}

int ConnectAttempt::Start(const std::string& host, uint16_t port) {
    SocketAddresses addresses;
    if (const int e = ResolveHost(host, port, addresses)) {
        Cancel();
        return e;
    }
    return Start(std::move(addresses));
}

int ConnectAttempt::Start(SocketAddresses addresses) {
    Cancel();
    firstError_ = 0;
    addresses_ = std::move(addresses);
    return Next();
}

// Starts the next address; 0 while one is under way.
int ConnectAttempt::Next() {
    while (next_ < addresses_.size()) {
        // next_ moves on before the attempt, so an address that fails is not tried again and a
        // later call from Poll goes on with the one after it.
        const std::vector<uint8_t>& a = addresses_[next_++];
        const auto* sa = reinterpret_cast<const sockaddr*>(a.data());
        const int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            if (firstError_ == 0) firstError_ = errno;
            continue;
        }
        if (::connect(fd, sa, static_cast<socklen_t>(a.size())) == 0 || errno == EINPROGRESS) {
            socket_ = fd;
            return 0;
        }
        // Saved before close, which may change errno.
        if (firstError_ == 0) firstError_ = errno;
        ::close(fd);
    }
    // No recorded error means there was no address to try. A refusal is translated here at the
    // end, so firstError_ holds the raw ECONNREFUSED that Poll compares with.
    const int e = firstError_ != 0 ? firstError_ : kNetHostUnknown;
    return e == ECONNREFUSED ? kNetRefused : e;
}

int ConnectAttempt::Poll(int waitMs, bool& connected) {
    connected = false;
    if (socket_ == kNoSocket) return Next();
    pollfd p{static_cast<int>(socket_), POLLOUT, 0};
    const int r = ::poll(&p, 1, waitMs);
    if (r < 0) return errno == EINTR ? 0 : errno;
    if (r == 0) return 0;
    const int error = ConnectedError(static_cast<int>(socket_));
    if (error == 0) {
        connected = true;
        return 0;
    }
    // A stored refusal stays, another error gives way to the newer one: a timeout followed by a
    // refusal ends as kNetRefused, and so does a refusal followed by a timeout.
    if (firstError_ == 0 || firstError_ != ECONNREFUSED) firstError_ = error;
    ::close(static_cast<int>(socket_));
    socket_ = kNoSocket;
    return Next();
}

SocketId ConnectAttempt::Take() {
    const SocketId s = socket_;
    socket_ = kNoSocket;
    if (s != kNoSocket) TuneSocket(static_cast<int>(s));
    return s;
}

int SendSome(SocketId s, const uint8_t* data, size_t n, size_t& sent) {
    sent = 0;
    if (s == kNoSocket) return EBADF;
    // MSG_NOSIGNAL turns a write to a broken connection into EPIPE instead of a SIGPIPE, which by
    // default ends the process. Fewer than n bytes may be taken; sent tells how many.
    const ssize_t w = ::send(static_cast<int>(s), data, n, MSG_NOSIGNAL);
    if (w >= 0) {
        sent = static_cast<size_t>(w);
        return 0;
    }
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : errno;
}

int ReceiveSome(SocketId s, uint8_t* data, size_t n, size_t& got) {
    got = 0;
    if (s == kNoSocket) return EBADF;
    const ssize_t r = ::recv(static_cast<int>(s), data, n, 0);
    if (r > 0) {
        got = static_cast<size_t>(r);
#ifdef TCP_QUICKACK
        // Acknowledged at once, not 40 ms later: a server that holds back
        // the rest of a block until then (Nagle; ser2net does) would
        // otherwise pace an XMODEM transfer to a few blocks a second. The
        // kernel forgets the setting after a while, so it is set anew.
        const int one = 1;
        setsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
        return 0;
    }
    // recv gives 0 at the end of the stream but also when asked for 0 bytes, which must not look
    // like a closed connection.
    if (r == 0) return n == 0 ? 0 : kNetClosedByServer;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : errno;
}

void CloseSocket(SocketId s) {
    if (s != kNoSocket) ::close(static_cast<int>(s));
}

bool SocketAlive(SocketId s) {
    if (s == kNoSocket) return false;
    uint8_t b = 0;
    const ssize_t r = ::recv(static_cast<int>(s), &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return r > 0 || (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

std::string SocketErrorText(int error) {
    switch (error) {
        case kNetClosedByServer: return "closed by the server";
        case kNetNoAnswer: return "no answer";
        case kNetHostUnknown: return "no such host";
        case kNetRefused: return "refused: nothing accepts connections there";
        default: break;
    }
    char buf[256] = {};
    const char* text = StrErrorResult(strerror_r(error, buf, sizeof buf), buf);
    return text ? std::string(text) : "error " + std::to_string(error);
}

SocketWaiter::SocketWaiter() { handle_[0] = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

SocketWaiter::~SocketWaiter() {
    if (handle_[0] >= 0) ::close(static_cast<int>(handle_[0]));
}

bool SocketWaiter::Usable() const { return handle_[0] >= 0; }

void SocketWaiter::Wait(SocketId s, bool wantRead, bool wantWrite, int timeoutMs) {
    const int wake = static_cast<int>(handle_[0]);
    // poll skips a negative descriptor, so without an eventfd this still waits for the socket or
    // the timeout. POLLERR and POLLHUP are reported even when no events are asked for.
    pollfd p[2] = {{wake, POLLIN, 0}, {static_cast<int>(s), 0, 0}};
    if (wantRead) p[1].events |= POLLIN;
    if (wantWrite) p[1].events |= POLLOUT;
    const nfds_t n = s != kNoSocket ? 2 : 1;
    if (::poll(p, n, timeoutMs) > 0 && (p[0].revents & POLLIN)) {
        // One read sets the eventfd's counter back to 0; left alone it would end the next wait at
        // once.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake, &count, sizeof count);
    }
    // Comes after the read. In the other order a Wake in between would have its write drained
    // while pending_ stayed true, and later Wakes would write nothing. A Wake skipped before this
    // line is covered because Wait is about to return, so the caller must look for work after each
    // return.
    pending_.exchange(false, std::memory_order_acq_rel);
}

void SocketWaiter::Wake() {
    if (handle_[0] < 0 || pending_.exchange(true, std::memory_order_acq_rel)) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(static_cast<int>(handle_[0]), &one, sizeof one);
}

}  // namespace vx
