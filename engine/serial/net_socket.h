#pragma once
// The socket calls a network port makes, one build's file chosen in CMake
// (net_socket_posix.cpp: BSD sockets and poll; net_socket_win32.cpp:
// Winsock). Every socket is non-blocking; errors are the system's numbers
// (errno, WSAGetLastError) or the ones named here.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

using SocketId = std::intptr_t;
inline constexpr SocketId kNoSocket = -1;

// Errors of our own, beside the system's: above errno's numbers and
// Winsock's (10004..11031), short enough to read in a message box.
inline constexpr int kNetClosedByServer = 20001;  // the server ended the connection
inline constexpr int kNetNoAnswer = 20002;        // no answer within the time limit
inline constexpr int kNetHostUnknown = 20003;     // the name did not resolve
inline constexpr int kNetRefused = 20004;         // nothing accepts connections there

// Addresses as sockaddr bytes.
using SocketAddresses = std::vector<std::vector<uint8_t>>;

// The addresses a host resolves to: 0, or the error. numericOnly takes an
// address literal only (never asks a name server, so never waits).
int ResolveHost(const std::string& host, uint16_t port, SocketAddresses& out, bool numericOnly = false);

// One connection being made, without waiting: every address the name
// resolves to is tried in turn until one connects.
class ConnectAttempt {
public:
    ConnectAttempt() = default;
    ~ConnectAttempt();
    ConnectAttempt(const ConnectAttempt&) = delete;
    ConnectAttempt& operator=(const ConnectAttempt&) = delete;

    // Resolves host and starts the first connect. 0, or the error.
    int Start(const std::string& host, uint16_t port);
    // The same with the addresses resolved already.
    int Start(SocketAddresses addresses);
    // Waits up to waitMs (0: only looks). 0 with connected set when it is
    // made, 0 alone while it is still under way, else the error (after
    // the last address failed).
    int Poll(int waitMs, bool& connected);
    // The connected socket, which the caller then owns (TCP_NODELAY and
    // keepalive set).
    SocketId Take();
    void Cancel();

private:
    int Next();
    SocketAddresses addresses_;
    size_t next_ = 0;
    SocketId socket_ = kNoSocket;
    int firstError_ = 0;
};

// Sends what the socket takes now; 0 with sent = 0 when it takes nothing.
int SendSome(SocketId s, const uint8_t* data, size_t n, size_t& sent);
// Receives what is there; 0 with got = 0 when nothing is; kNetClosedByServer
// at the end of the stream.
int ReceiveSome(SocketId s, uint8_t* data, size_t n, size_t& got);
void CloseSocket(SocketId s);
// Whether the peer still holds the connection (bytes waiting are left there).
bool SocketAlive(SocketId s);
std::string SocketErrorText(int error);

// The I/O thread's wait on a socket, with a wake-up from any thread.
class SocketWaiter {
public:
    SocketWaiter();
    ~SocketWaiter();
    SocketWaiter(const SocketWaiter&) = delete;
    SocketWaiter& operator=(const SocketWaiter&) = delete;

    // False when the system gave no wake-up: the caller then polls.
    bool Usable() const;
    // Until Wake, timeoutMs (never when negative), or s (when not
    // kNoSocket) readable (wantRead), writable (wantWrite), closed or failed.
    void Wait(SocketId s, bool wantRead, bool wantWrite, int timeoutMs);
    void Wake();

private:
    std::intptr_t handle_[2] = {-1, -1};
    std::atomic<bool> pending_{false};
};

}  // namespace vx
