/*
 * Makes, uses and waits for TCP connections with Winsock: non-blocking connects tried address by
 * address, partial sends and receives, and a wait that another thread can end. Winsock has to be
 * started first, so the functions that can come first do it themselves. A refused connect is
 * translated as soon as it is read, so firstError_ holds kNetRefused and not the system's number.
 * Waiting uses two event objects, one tied to the socket and one set by Wake.
 */
#include "serial/net_socket.h"

// Winsock first: <windows.h> would otherwise bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "serial/win32_port.h"

namespace vx {

namespace {

// Once per process; never undone (the program's sockets live to its end).
void StartWinsock() {
    // Threads that arrive together wait here until the first has finished, so none goes on while
    // Winsock is half started.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET AsSocket(SocketId s) { return static_cast<SOCKET>(s); }

// To be called right after the failing call, since a later Winsock call can replace the number.
int LastError() {
    const int e = WSAGetLastError();
    return e == WSAECONNREFUSED ? kNetRefused : e;
}

void TuneSocket(SOCKET s) {
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one), sizeof one);
}

}  // namespace

ConnectAttempt::~ConnectAttempt() { Cancel(); }

void ConnectAttempt::Cancel() {
    if (socket_ != kNoSocket) closesocket(AsSocket(socket_));
    socket_ = kNoSocket;
    addresses_.clear();
    next_ = 0;
}

int ResolveHost(const std::string& host, uint16_t port, SocketAddresses& out, bool numericOnly) {
    StartWinsock();
    out.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return kNetHostUnknown;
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
    StartWinsock();
    Cancel();
    firstError_ = 0;
    addresses_ = std::move(addresses);
    return Next();
}

int ConnectAttempt::Next() {
    while (next_ < addresses_.size()) {
        const std::vector<uint8_t>& a = addresses_[next_++];
        const auto* sa = reinterpret_cast<const sockaddr*>(a.data());
        const SOCKET s = ::socket(sa->sa_family, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) {
            if (firstError_ == 0) firstError_ = LastError();
            continue;
        }
        u_long nonBlocking = 1;
        // Set before connect, which then returns at once with WSAEWOULDBLOCK while the connection
        // is being made.
        ioctlsocket(s, FIONBIO, &nonBlocking);
        if (::connect(s, sa, static_cast<int>(a.size())) == 0 || WSAGetLastError() == WSAEWOULDBLOCK) {
            socket_ = static_cast<SocketId>(s);
            return 0;
        }
        if (firstError_ == 0) firstError_ = LastError();
        closesocket(s);
    }
    return firstError_ != 0 ? firstError_ : kNetHostUnknown;
}

// select, not WSAPoll: WSAPoll has missed refused connects on older systems.
int ConnectAttempt::Poll(int waitMs, bool& connected) {
    connected = false;
    if (socket_ == kNoSocket) return Next();
    const SOCKET s = AsSocket(socket_);
    // select reports a made connection as writable and a failed one in the exception set. Without
    // the second set a failure would look like a connect still under way.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
    const int r = select(0, nullptr, &writable, &failed, &tv);
    if (r == SOCKET_ERROR) return LastError();
    if (r == 0) return 0;
    if (FD_ISSET(s, &writable)) {
        connected = true;
        return 0;
    }
    int error = 0;
    int len = sizeof error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
    if (error == WSAECONNREFUSED) error = kNetRefused;
    // A failure that left no error number counts as a refusal. A refusal already stored is kept,
    // another error gives way to the newer one.
    if (firstError_ == 0 || firstError_ != kNetRefused) firstError_ = error != 0 ? error : kNetRefused;
    closesocket(s);
    socket_ = kNoSocket;
    return Next();
}

SocketId ConnectAttempt::Take() {
    const SocketId s = socket_;
    socket_ = kNoSocket;
    if (s != kNoSocket) TuneSocket(AsSocket(s));
    return s;
}

int SendSome(SocketId s, const uint8_t* data, size_t n, size_t& sent) {
    sent = 0;
    if (s == kNoSocket) return WSAENOTSOCK;
    // Winsock takes an int length, so one call is capped at 1 << 20 = 1048576 bytes. Of 3000000
    // bytes at most that many go out, and sent tells the caller where to go on.
    const int w =
        ::send(AsSocket(s), reinterpret_cast<const char*>(data), static_cast<int>(std::min<size_t>(n, 1 << 20)), 0);
    if (w != SOCKET_ERROR) {
        sent = static_cast<size_t>(w);
        return 0;
    }
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK ? 0 : e;
}

int ReceiveSome(SocketId s, uint8_t* data, size_t n, size_t& got) {
    got = 0;
    if (s == kNoSocket) return WSAENOTSOCK;
    const int r = ::recv(AsSocket(s), reinterpret_cast<char*>(data), static_cast<int>(std::min<size_t>(n, 1 << 20)), 0);
    if (r > 0) {
        got = static_cast<size_t>(r);
        return 0;
    }
    if (r == 0) return n == 0 ? 0 : kNetClosedByServer;
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK ? 0 : e;
}

void CloseSocket(SocketId s) {
    if (s != kNoSocket) closesocket(AsSocket(s));
}

bool SocketAlive(SocketId s) {
    if (s == kNoSocket) return false;
    char b = 0;
    // No flag here asks recv not to wait: it returns at once because Next made the socket
    // non-blocking.
    const int r = ::recv(AsSocket(s), &b, 1, MSG_PEEK);
    return r > 0 || (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK);
}

std::string SocketErrorText(int error) {
    switch (error) {
        case kNetClosedByServer: return "closed by the server";
        case kNetNoAnswer: return "no answer";
        case kNetHostUnknown: return "no such host";
        case kNetRefused: return "refused: nothing accepts connections there";
        default: return Win32MessageText(error);
    }
}

// handle_[0]: the socket's event (WSAEventSelect), handle_[1]: the wake-up.
SocketWaiter::SocketWaiter() {
    StartWinsock();
    handle_[0] = reinterpret_cast<std::intptr_t>(WSACreateEvent());
    // Auto-reset and clear at first: the wait that takes a wake-up also resets it. The socket's
    // event is manual-reset, so Wait has to reset it separately.
    handle_[1] = reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

SocketWaiter::~SocketWaiter() {
    // Both creating calls give null on failure, so zero, not the initial -1, means no handle here.
    if (handle_[0]) WSACloseEvent(reinterpret_cast<WSAEVENT>(handle_[0]));
    if (handle_[1]) CloseHandle(reinterpret_cast<HANDLE>(handle_[1]));
}

bool SocketWaiter::Usable() const {
    return reinterpret_cast<WSAEVENT>(handle_[0]) != WSA_INVALID_EVENT && handle_[1] != 0;
}

void SocketWaiter::Wait(SocketId s, bool wantRead, bool wantWrite, int timeoutMs) {
    const auto socketEvent = reinterpret_cast<WSAEVENT>(handle_[0]);
    const auto wake = reinterpret_cast<HANDLE>(handle_[1]);
    DWORD count = 1;
    // The wake-up comes first so that a count of 1 waits for it alone. When both are set, the wait
    // takes the lower index, so the wake-up is consumed and does not end the next wait too.
    HANDLE events[2] = {wake, socketEvent};
    if (s != kNoSocket) {
        // Selecting again records a condition that already holds (bytes
        // waiting, room to write), so nothing that came before is missed.
        long mask = FD_CLOSE;
        if (wantRead) mask |= FD_READ;
        if (wantWrite) mask |= FD_WRITE;
        if (WSAEventSelect(AsSocket(s), socketEvent, mask) == 0) count = 2;
    }
    WaitForMultipleObjects(count, events, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (count == 2) {
        WSANETWORKEVENTS seen;
        // Called for its effect: it clears the recorded events and resets the socket's event,
        // which would otherwise end the next wait at once. What was seen is not passed on; the
        // caller finds out by sending and receiving.
        WSAEnumNetworkEvents(AsSocket(s), socketEvent, &seen);
    }
    // While pending_ is true a Wake sets no event, so the caller has to look for new work after
    // Wait returns.
    pending_.exchange(false, std::memory_order_acq_rel);
}

void SocketWaiter::Wake() {
    if (pending_.exchange(true, std::memory_order_acq_rel)) return;
    // The event stays set until a wait takes it, so a Wake made before Wait begins is not lost.
    SetEvent(reinterpret_cast<HANDLE>(handle_[1]));
}

}  // namespace vx
