/*
 * Builds the Linux port lists and port identities from sysfs attribute files and the device
 * folder. ListPorts walks the tty class, filters out entries that lead to no usable node and
 * labels the rest with their USB product. ListDialogPorts starts from that list, then adds the
 * by-id links and the port in use now. IdentifyPort reduces a path to a kernel tty name where it
 * can, and the USB attributes or the device's place in sysfs then supply the identity. Nothing is
 * kept between calls, so each one reads the system afresh.
 */
#include "serial/port_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vx {

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives an empty string, the same as a blank one, so callers read
// optional attributes without checking first.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// An 8250-style slot reports its UART type; 0 means no UART answered there.
bool IsPhantomUart(const fs::path& ttyDir, const std::string& name) {
    if (name.rfind("ttyS", 0) != 0) return false;
    std::error_code ec;
    const fs::path type = ttyDir / "type";
    // Without a type attribute there is nothing to judge by, and the port stays listed.
    if (!fs::exists(type, ec)) return false;
    return FirstLine(type) == "0";
}

// The USB interface and device a tty hangs off: the nearest parents that
// name an interface number and a vendor; a port on the mainboard has none.
struct UsbAncestry {
    std::string vendorId, productId, serial, interface, product;
    // Set only once a vendor is found; interface may be filled while this is still false.
    bool found = false;
};

UsbAncestry UsbOf(const fs::path& ttyDir) {
    UsbAncestry usb;
    std::error_code ec;
    // The link is resolved first because parent_path only cuts text: the climb must follow the
    // real device tree. With device at .../1-2/1-2:1.0/ttyUSB0, step 0 finds nothing, step 1 reads
    // the interface number and step 2 the vendor.
    fs::path dir = fs::canonical(ttyDir / "device", ec);
    if (ec) return usb;
    for (int up = 0; up < 4 && !dir.empty() && dir != dir.root_path(); ++up, dir = dir.parent_path()) {
        if (usb.interface.empty() && fs::exists(dir / "bInterfaceNumber", ec))
            usb.interface = FirstLine(dir / "bInterfaceNumber");
        if (fs::exists(dir / "idVendor", ec)) {
            usb.found = true;
            usb.vendorId = FirstLine(dir / "idVendor");
            usb.productId = FirstLine(dir / "idProduct");
            usb.serial = FirstLine(dir / "serial");
            usb.product = FirstLine(dir / "product");
            // Stop at the nearest device: a hub further up has an idVendor too and would overwrite
            // these values.
            break;
        }
    }
    return usb;
}

std::string UsbProduct(const fs::path& ttyDir) { return UsbOf(ttyDir).product; }

// A kernel tty by its name, as the tty class in sysfs describes it.
PortIdentity IdentifyKernelTty(const std::string& name, const PortRoots& roots) {
    PortIdentity id;
    const fs::path ttyDir = fs::path(roots.system) / "class/tty" / name;
    std::error_code ec;
    const fs::path device = fs::canonical(ttyDir / "device", ec);
    if (ec) return id;
    const UsbAncestry usb = UsbOf(ttyDir);
    if (usb.found) {
        id.kind = PortIdentity::Kind::Usb;
        id.vendorId = usb.vendorId;
        id.productId = usb.productId;
        id.serial = usb.serial;
        id.interface = usb.interface;
        id.product = usb.product;
    } else {
        id.kind = PortIdentity::Kind::Fixed;
        // Relative to the sysfs root, so /sys/devices/platform/serial8250 under /sys becomes
        // devices/platform/serial8250.
        id.location = device.lexically_relative(fs::path(roots.system)).string();
    }
    return id;
}

// UNIX 98 pseudo-terminal slaves have majors 136 to 143.
bool IsPseudoTerminal(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

bool LessIgnoringCase(const PortEntry& a, const PortEntry& b) {
    return std::lexicographical_compare(
        a.path.begin(), a.path.end(), b.path.begin(), b.path.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

}  // namespace

std::vector<PortEntry> ListPorts(const std::string& sysClassTty, const std::string& devDir) {
    std::vector<PortEntry> ports;
    std::error_code ec;
    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path ttyDir = it->path();
        const std::string name = ttyDir.filename().string();
        // Separate from ec, which ends the loop: a failed check on one entry must not cut the
        // listing short.
        std::error_code e;
        if (!fs::exists(ttyDir / "device", e)) continue;  // virtual consoles, ptys, the console
        if (IsPhantomUart(ttyDir, name)) continue;
        const std::string path = (fs::path(devDir) / name).string();
        if (!PortExists(path)) continue;
        ports.push_back({path, UsbProduct(ttyDir)});
    }
    std::sort(ports.begin(), ports.end(), LessIgnoringCase);
    return ports;
}

std::vector<PortEntry> ListDialogPorts(const PortEntry& current, const std::string& byIdDir,
                                       const std::string& sysClassTty, const std::string& devDir) {
    std::vector<PortEntry> ports = ListPorts(sysClassTty, devDir);
    // Holds ports by reference, so the later test of the current port also sees the aliases added
    // by then.
    const auto listed = [&ports](const std::string& path) {
        return std::any_of(ports.begin(), ports.end(), [&](const PortEntry& p) { return p.path == path; });
    };
    std::vector<PortEntry> aliases;
    std::error_code ec;
    for (fs::directory_iterator it(byIdDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        std::error_code e;
        const fs::path target = fs::canonical(it->path(), e);
        if (e || !PortExists(path)) continue;  // a link left behind by a board that is gone
        std::string about = target.filename().string();
        // A link to /dev/ttyUSB0 whose product is "Board" reads "ttyUSB0, Board". The match is on
        // text, so devDir must be spelled as its resolved path.
        for (const PortEntry& p : ports)
            if (p.path == target.string() && !p.product.empty()) about += ", " + p.product;
        aliases.push_back({path, about});
    }
    for (PortEntry& a : aliases)
        if (!listed(a.path)) ports.push_back(std::move(a));
    // The current port stays on offer even when unplugged, with "Board" shown as "Board, not
    // present".
    if (!current.path.empty() && !listed(current.path)) {
        PortEntry remembered = current;
        if (!PortExists(remembered.path))
            remembered.product = remembered.product.empty() ? "not present" : remembered.product + ", not present";
        ports.push_back(std::move(remembered));
    }
    std::sort(ports.begin(), ports.end(), LessIgnoringCase);
    return ports;
}

PortIdentity IdentifyPort(const std::string& path, const PortRoots& roots) {
    // Normalising works on the text alone and leaves links unresolved, which the symlink test
    // below relies on.
    const fs::path p = fs::path(path).lexically_normal();
    // A name straight in the device folder is the kernel's own.
    if (p.parent_path() == fs::path(roots.devices).lexically_normal())
        return IdentifyKernelTty(p.filename().string(), roots);
    std::error_code ec;
    // Must come before the pseudo-terminal test, whose stat follows links and would report a link
    // to a pty as the pty itself.
    if (fs::is_symlink(p, ec)) return PortIdentity::OfKind(PortIdentity::Kind::ChosenName);
    if (IsPseudoTerminal(path)) return PortIdentity::OfKind(PortIdentity::Kind::PseudoTerminal);
    // The last name is no link here, but a folder above it may be: this catches a kernel tty
    // reached through a linked directory.
    const fs::path target = fs::canonical(p, ec);
    if (!ec && target.parent_path() == fs::path(roots.devices).lexically_normal())
        return IdentifyKernelTty(target.filename().string(), roots);
    return {};
}

std::vector<PortEntry> ListPorts(const PortRoots& roots) {
    return ListPorts((fs::path(roots.system) / "class/tty").string(), roots.devices);
}

std::vector<PortEntry> ListDialogPorts(const PortEntry& current, const PortRoots& roots) {
    return ListDialogPorts(current, (fs::path(roots.devices) / "serial/by-id").string(),
                           (fs::path(roots.system) / "class/tty").string(), roots.devices);
}

bool PortExists(const std::string& path) {
    std::error_code ec;
    // status follows links, so a dangling link counts as absent.
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

}  // namespace vx
