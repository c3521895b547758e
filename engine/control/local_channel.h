#pragma once
// The control channel's local socket, the only platform code of the
// channel: a Unix socket in a private folder of the user's
// ($XDG_RUNTIME_DIR/vexilon64, else /tmp/vexilon64-UID, mode 0700), the
// socket itself 0600 and each client's credentials checked (same user);
// on Windows a named pipe whose access list lets only the same user in
// and no remote client. Never a network port. Every call returns at once
// except the client's connect and WaitReadable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class LocalConnection {
public:
    virtual ~LocalConnection() = default;
    // What is there to read now, at most n bytes: the count, 0 when nothing
    // is waiting, -1 when the other end closed or the channel failed.
    virtual long Read(char* buffer, size_t n) = 0;
    // Writes what the channel takes now: the count (0: it is full), -1
    // when the other end is gone.
    virtual long Write(const char* data, size_t n) = 0;
    // Waits up to ms for something to read (or the end); false when the
    // time ran out.
    virtual bool WaitReadable(int ms) = 0;
    // A descriptor to watch for reading; -1 where there is none (the
    // front end then polls).
    virtual intptr_t Descriptor() const = 0;
};

class LocalListener {
public:
    virtual ~LocalListener() = default;
    // The next waiting client, or null when none waits. A client of
    // another user is closed at once and refused says so.
    virtual std::unique_ptr<LocalConnection> Accept(std::string& refused) = 0;
    virtual intptr_t Descriptor() const = 0;
    // Where clients connect: the socket's path, the pipe's name.
    virtual const std::string& Address() const = 0;
};

// A new channel for this process (one per window); null and error set
// when it cannot be made safely.
std::unique_ptr<LocalListener> ListenLocal(std::string& error);
// The channels of this user's running windows, oldest first; channels
// left behind by a program that ended are removed on the way.
std::vector<std::string> ListChannels();
// The client's end; null and error set when it cannot connect.
std::unique_ptr<LocalConnection> ConnectLocal(const std::string& address, std::string& error);

}  // namespace vx
