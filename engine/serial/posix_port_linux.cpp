#include "serial/posix_port.h"

#ifndef __linux__
#error "posix_port_linux.cpp drives ttys through Linux termios2; another system needs its own mapping"
#endif

// termios2 lives in the kernel's headers, which clash with <termios.h>; this
// file therefore speaks to the tty through ioctl only.
#include <asm/termbits.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vx {

namespace {

struct RateCode {
    int32_t rate;
    speed_t code;
};

// The rates the tty layer has names for; any other goes through BOTHER.
constexpr RateCode kRateCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

speed_t CodeForRate(int32_t rate) {
    for (const RateCode& r : kRateCodes)
        if (r.rate == rate) return r.code;
    return BOTHER;
}

int32_t RateOf(const termios2& t) {
    const speed_t code = t.c_cflag & CBAUD;
    if (code == BOTHER) return static_cast<int32_t>(t.c_ospeed);
    for (const RateCode& r : kRateCodes)
        if (r.code == code) return r.rate;
    return 0;
}

tcflag_t SizeFlag(int32_t dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

int32_t DataBitsOf(const termios2& t) {
    switch (t.c_cflag & CSIZE) {
        case CS5: return 5;
        case CS6: return 6;
        case CS7: return 7;
        default: return 8;
    }
}

int32_t ParityOf(const termios2& t) {
    if (!(t.c_cflag & PARENB)) return kParityNone;
    return (t.c_cflag & PARODD) ? kParityOdd : kParityEven;
}

// A driver that cannot hit a rate exactly reports the one it set; a few
// per cent off is what a UART tolerates, more is a refusal.
bool RateAccepted(int32_t wanted, int32_t got) {
    const int64_t diff = std::llabs(static_cast<int64_t>(wanted) - got);
    return diff * 50 <= wanted;
}

int Ioctl(int fd, unsigned long request, void* arg = nullptr) {
    if (fd < 0) return EBADF;
    return ioctl(fd, request, arg) == 0 ? 0 : errno;
}

// strerror_r comes in a GNU and an XSI flavour; either way the text ends up
// in or behind buf.
[[maybe_unused]] const char* StrErrorResult(int r, const char* buf) { return r == 0 ? buf : nullptr; }
[[maybe_unused]] const char* StrErrorResult(const char* r, const char*) { return r; }

}  // namespace

PosixSerialPort::PosixSerialPort() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PosixSerialPort::~PosixSerialPort() {
    Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool PosixSerialPort::WaitEvents(int timeoutMs, bool watchPort, bool wantRead) {
    // Without its wake-up descriptor (the system refused one) the thread
    // polls as the plain cycle does.
    if (wakeFd_ < 0) return false;
    pollfd p[2] = {{wakeFd_, POLLIN, 0}, {watchPort ? fd_.load(std::memory_order_acquire) : -1, 0, 0}};
    // POLLHUP and POLLERR come whatever is asked for; POLLIN only when the
    // ring has room for what the driver holds.
    if (wantRead) p[1].events = POLLIN;
    const nfds_t n = p[1].fd >= 0 ? 2 : 1;
    const int r = poll(p, n, timeoutMs);
    if (r > 0 && (p[0].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    }
    // An exchange, not a store: it reads the last Wake's flag, and with it
    // everything that caller published before it.
    wakePending_.exchange(false, std::memory_order_acq_rel);
    return true;
}

void PosixSerialPort::Wake() {
    if (wakeFd_ < 0 || wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(wakeFd_, &one, sizeof one);
}

bool IsPtyMultiplexer(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) return major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
    // Not there (or no device): only the name can tell.
    const size_t slash = path.find_last_of('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1) == "ptmx";
}

std::string PosixSerialPort::Refusal(const std::string& path) const {
    std::string refusal = NameLengthRefusal(path, PATH_MAX - 1);
    if (refusal.empty() && IsPtyMultiplexer(path))
        refusal = path +
                  " is the pseudo-terminal multiplexer: opening it makes a new pseudo-terminal with no device on the "
                  "other side. Open the device's own port instead (a /dev/pts/N name or a link to it).";
    return refusal;
}

int PosixSerialPort::Open(const std::string& path) {
    Close();
    cancel_.store(false, std::memory_order_release);
    // Non-blocking, so neither the open (a missing carrier) nor any read
    // waits; O_NOCTTY so the port never becomes our controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // The advisory lock keeps out every opener that honours it (root
    // included, whom TIOCEXCL does not stop); TIOCEXCL keeps out the rest.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return (e == EWOULDBLOCK) ? EBUSY : e;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    fd_.store(fd, std::memory_order_release);
    return 0;
}

int PosixSerialPort::SetupQueues(int32_t, int32_t) {
    // Linux sizes its tty queues itself; the step only checks that the
    // device is a terminal at all.
    termios2 t{};
    return Ioctl(fd_.load(std::memory_order_acquire), TCGETS2, &t);
}

int PosixSerialPort::BuildLineSettings(std::string_view definition, LineSettings& out) {
    LineSettings s = out;
    if (!ParseLineDefinition(definition, s)) return EINVAL;
    const bool expressible = s.baud > 0 && s.dataBits >= 5 && s.dataBits <= 8 && (s.stopBits == 1 || s.stopBits == 2);
    if (!expressible) return EINVAL;
    out = s;
    return 0;
}

int PosixSerialPort::ApplyLineSettings(const LineSettings& s) {
    const int fd = fd_.load(std::memory_order_acquire);
    termios2 t{};
    if (int e = Ioctl(fd, TCGETS2, &t)) return e;
    // Raw bytes both ways, no signals or echo; XON/XOFF only when asked for.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    if (s.flow == FlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Receiver on, modem lines ignored; RTS/CTS only when asked for.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CREAD | CLOCAL | SizeFlag(s.dataBits);
    if (s.flow == FlowControl::RtsCts) t.c_cflag |= CRTSCTS;
    if (s.parity == kParityOdd) t.c_cflag |= PARENB | PARODD;
    if (s.parity == kParityEven) t.c_cflag |= PARENB;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.baud <= 0) return EINVAL;  // rate 0 would hang the line up
    t.c_cflag |= CodeForRate(s.baud);
    t.c_ospeed = t.c_ispeed = static_cast<speed_t>(s.baud);
    if (int e = Ioctl(fd, TCSETS2, &t)) return e;

    LineSettings got;
    if (int e = ReadLineSettings(got)) return e;
    const bool accepted = RateAccepted(s.baud, got.baud) && got.dataBits == s.dataBits && got.parity == s.parity &&
                          got.stopBits == (s.stopBits == 2 ? 2 : 1) && got.flow == s.flow;
    return accepted ? 0 : EINVAL;
}

int PosixSerialPort::ReadLineSettings(LineSettings& out) const {
    termios2 t{};
    if (int e = Ioctl(fd_.load(std::memory_order_acquire), TCGETS2, &t)) return e;
    out.baud = RateOf(t);
    out.dataBits = DataBitsOf(t);
    out.parity = ParityOf(t);
    out.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    out.flow = (t.c_cflag & CRTSCTS)                              ? FlowControl::RtsCts
               : ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF)) ? FlowControl::XonXoff
                                                                  : FlowControl::None;
    return 0;
}

int PosixSerialPort::SetTimeouts() {
    // Reads return at once with what is queued (the descriptor is
    // non-blocking and the thread asks only for queued bytes); Write waits
    // for the whole string itself.
    const int fd = fd_.load(std::memory_order_acquire);
    termios2 t{};
    if (int e = Ioctl(fd, TCGETS2, &t)) return e;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return Ioctl(fd, TCSETS2, &t);
}

int PosixSerialPort::QueuedCount(int32_t& count) {
    const int fd = fd_.load(std::memory_order_acquire);
    int n = 0;
    if (int e = Ioctl(fd, FIONREAD, &n)) return e;
    // A line that was hung up (an adapter unplugged, a pty's other end
    // closed) reads as empty for ever; only poll tells.
    if (n == 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return EIO;
    }
    count = n;
    return 0;
}

int PosixSerialPort::Read(uint8_t* buf, int32_t n, int32_t& got) {
    got = 0;
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return EBADF;
    if (n <= 0) return 0;
    const ssize_t r = ::read(fd, buf, static_cast<size_t>(n));
    if (r > 0) {
        got = static_cast<int32_t>(r);
        return 0;
    }
    if (r < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : errno;
    return EIO;  // end of file on a tty: the line was hung up
}

int PosixSerialPort::Write(const uint8_t* buf, int32_t n) {
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return EBADF;
    int32_t done = 0;
    while (done < n) {
        if (cancel_.load(std::memory_order_acquire)) return ECANCELED;
        const ssize_t w = ::write(fd, buf + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int32_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return errno;
        // The driver's queue is full: wait for room in short slices so a
        // close can still get through.
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, kWriteSliceMs);
        if (r < 0 && errno != EINTR) return errno;
        if (r > 0 && (p.revents & POLLNVAL)) return EBADF;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP))) return EIO;
    }
    return 0;
}

void PosixSerialPort::Close() {
    cancel_.store(true, std::memory_order_release);
    const int fd = fd_.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return;
    ioctl(fd, TIOCNXCL);
    ::close(fd);  // also drops the lock
}

std::string PosixSerialPort::MessageText(int error) const {
    char buf[256] = {};
    const char* text = StrErrorResult(strerror_r(error, buf, sizeof buf), buf);
    return text ? std::string(text) : "Unknown error " + std::to_string(error);
}

std::string PosixSerialPort::CallName(const char* step) const {
    static constexpr std::pair<std::string_view, const char*> kCalls[] = {
        {"CreateFile", "open"},
        {"SetupComm", "ioctl TCGETS2"},
        {"BuildCommDCB", "line definition"},
        {"SetCommState", "ioctl TCSETS2"},
        {"SetCommTimeouts", "ioctl TCSETS2 (VMIN, VTIME)"},
    };
    for (const auto& [windows, here] : kCalls)
        if (windows == step) return here;
    return step;
}

std::string PermissionAdvice(const std::string& path, const DeviceAccess& device,
                             const std::vector<uint32_t>& userGroups) {
    const bool groupCanUse = (device.mode & 0060) == 0060;
    const bool inGroup = std::find(userGroups.begin(), userGroups.end(), device.gid) != userGroups.end();
    // Joining the device's group helps only when that group may read and
    // write it, and is never worth suggesting for root's own group.
    if (groupCanUse && !inGroup && device.gid != 0 && !device.groupName.empty())
        return "To get access, add your user to the group \"" + device.groupName + "\" that owns " + path +
               " (sudo usermod -aG " + device.groupName + " $USER), then log in again.";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(device.mode & 07777));
    return path + " is not accessible to your user (owner " + device.ownerName + ", group " + device.groupName +
           ", mode " + mode +
           "). A udev rule with MODE=\"0660\", GROUP=\"dialout\" gives the dialout group "
           "access; then add your user to dialout (sudo usermod -aG dialout $USER) and log in again.";
}

std::string PosixSerialPort::Advice(const std::string& path, int error) const {
    if (error != EACCES && error != EPERM) return {};
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "To get access, add your user to the group \"dialout\" (sudo usermod -aG dialout $USER), then log "
               "in again.";
    DeviceAccess device;
    device.gid = st.st_gid;
    device.mode = st.st_mode;
    char buf[4096];
    struct group g {};
    struct group* foundGroup = nullptr;
    if (getgrgid_r(st.st_gid, &g, buf, sizeof buf, &foundGroup) == 0 && foundGroup && foundGroup->gr_name)
        device.groupName = foundGroup->gr_name;
    else device.groupName = std::to_string(st.st_gid);
    struct passwd pw {};
    struct passwd* foundUser = nullptr;
    char pwbuf[4096];
    if (getpwuid_r(st.st_uid, &pw, pwbuf, sizeof pwbuf, &foundUser) == 0 && foundUser && foundUser->pw_name)
        device.ownerName = foundUser->pw_name;
    else device.ownerName = std::to_string(st.st_uid);

    std::vector<uint32_t> groups;
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> ids(static_cast<size_t>(std::max(n, 0)));
    if (n > 0 && getgroups(n, ids.data()) == n) groups.assign(ids.begin(), ids.end());
    groups.push_back(getegid());
    return PermissionAdvice(path, device, groups);
}

bool PosixSerialPort::SetBreak(bool on) {
    return Ioctl(fd_.load(std::memory_order_acquire), on ? TIOCSBRK : TIOCCBRK) == 0;
}

bool PosixSerialPort::SetModemBit(int bit, bool on) {
    return Ioctl(fd_.load(std::memory_order_acquire), on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool PosixSerialPort::SetDtr(bool on) { return SetModemBit(TIOCM_DTR, on); }
bool PosixSerialPort::SetRts(bool on) { return SetModemBit(TIOCM_RTS, on); }

bool PosixSerialPort::ReadModemLines(ModemLines& out) {
    int bits = 0;
    if (Ioctl(fd_.load(std::memory_order_acquire), TIOCMGET, &bits) != 0) return false;
    out.dtr = bits & TIOCM_DTR;
    out.rts = bits & TIOCM_RTS;
    out.cts = bits & TIOCM_CTS;
    out.dsr = bits & TIOCM_DSR;
    return true;
}

}  // namespace vx
