#include "serial/port_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vx {

namespace fs = std::filesystem;

namespace {

// A file that is missing or can't be read gives an empty string, which callers take as "not told".
// Trailing white space is trimmed, so values compare cleanly.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// An 8250-style slot reports its UART type; 0 means no UART answered there.
bool IsPhantomUart(const fs::path& ttyDir, const std::string& name) {
    // Only ttyS names are tested, and a slot without a type file is kept.
    if (name.rfind("ttyS", 0) != 0) return false;
    std::error_code ec;
    const fs::path type = ttyDir / "type";
    if (!fs::exists(type, ec)) return false;
    return FirstLine(type) == "0";
}

// The USB device a tty hangs off is the nearest parent that names a vendor
// and a product; a port on the mainboard has none.
std::string UsbProduct(const fs::path& ttyDir) {
    std::error_code ec;
    fs::path dir = fs::canonical(ttyDir / "device", ec);
    if (ec) return {};
    for (int up = 0; up < 4 && !dir.empty() && dir != dir.root_path(); ++up, dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "product", ec)) return FirstLine(dir / "product");
    }
    return {};
}

// Compares character by character, so ttyUSB10 comes before ttyUSB2. The unsigned char parameters
// matter, because tolower is undefined for negative values.
bool LessIgnoringCase(const PortEntry& a, const PortEntry& b) {
    return std::lexicographical_compare(
        a.path.begin(), a.path.end(), b.path.begin(), b.path.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

}  // namespace

std::vector<PortEntry> ListPorts(const std::string& sysClassTty, const std::string& devDir) {
    std::vector<PortEntry> ports;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop ends and
    // what was found so far is returned.
    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path ttyDir = it->path();
        const std::string name = ttyDir.filename().string();
        std::error_code e;
        if (!fs::exists(ttyDir / "device", e)) continue;  // virtual consoles, ptys, the console
        if (IsPhantomUart(ttyDir, name)) continue;
        const std::string path = (fs::path(devDir) / name).string();
        // sysfs may know a tty that has no node in the device folder, and such a path couldn't be
        // opened.
        if (!PortExists(path)) continue;
        ports.push_back({path, UsbProduct(ttyDir)});
    }
    std::sort(ports.begin(), ports.end(), LessIgnoringCase);
    return ports;
}

std::vector<PortEntry> ListDialogPorts(const PortEntry& current, const std::string& byIdDir,
                                       const std::string& sysClassTty, const std::string& devDir) {
    std::vector<PortEntry> ports = ListPorts(sysClassTty, devDir);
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
        for (const PortEntry& p : ports)
            if (p.path == target.string() && !p.product.empty()) about += ", " + p.product;
        aliases.push_back({path, about});
    }
    for (PortEntry& a : aliases)
        if (!listed(a.path)) ports.push_back(std::move(a));
    if (!current.path.empty() && !listed(current.path)) ports.push_back(current);
    std::sort(ports.begin(), ports.end(), LessIgnoringCase);
    return ports;
}

bool PortExists(const std::string& path) {
    std::error_code ec;
    // Follows links, so a dangling one counts as absent. Any file that isn't a directory passes,
    // not just a character device.
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

}  // namespace vx
