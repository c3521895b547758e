#pragma once
// A pseudo-terminal as the device, for the serial tests on Linux.
#include <fcntl.h>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vx::test {

// A pty pair: the slave is the port the program opens, the test plays the
// device on the master side.
class PtyDevice {
public:
    PtyDevice() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
        char name[128] = {};
        if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
        slave_ = name;
    }
    ~PtyDevice() { CloseMaster(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    const std::string& SlavePath() const { return slave_; }
    int Master() const { return master_; }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Blocking write of all bytes into the device's output.
    bool WriteAll(const uint8_t* data, size_t n) const {
        while (n > 0) {
            const ssize_t w = ::write(master_, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    // Reads whatever the port sent within the wait.
    std::vector<uint8_t> ReadSome(int waitMs) const {
        std::vector<uint8_t> out;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return out;
        uint8_t buf[65536];
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r > 0) out.assign(buf, buf + r);
        return out;
    }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace vx::test
