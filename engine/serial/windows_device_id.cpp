#include "serial/windows_device_id.h"

#include <cctype>
#include <string>
#include <vector>

namespace vx {

namespace {

std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(sep, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of "KEY_value" among the hardware part's fields, lower case.
std::string Field(const std::vector<std::string_view>& fields, std::string_view key) {
    for (std::string_view f : fields)
        if (f.size() > key.size() && f.substr(0, key.size()) == key) return Lower(f.substr(key.size()));
    return {};
}

// Windows makes up an instance part with '&' in it when the device has no
// serial number of its own.
bool IsSerialNumber(std::string_view part) { return !part.empty() && part.find('&') == std::string_view::npos; }

}  // namespace

PortIdentity IdentityFromInstanceIds(std::string_view instanceId, std::string_view parentId) {
    const std::vector<std::string_view> parts = Split(instanceId, '\\');
    PortIdentity id;
    if (parts.size() < 2 || parts[0].empty()) return id;
    const std::string bus = Lower(parts[0]);
    const char sep = bus == "ftdibus" ? '+' : '&';
    const std::vector<std::string_view> fields = Split(parts[1], sep);
    id.vendorId = Field(fields, "VID_");
    id.productId = Field(fields, "PID_");
    if (id.vendorId.empty() || id.productId.empty()) {
        id = {};
        id.kind = PortIdentity::Kind::Fixed;
        id.location = std::string(instanceId);
        return id;
    }
    id.kind = PortIdentity::Kind::Usb;
    if (bus == "ftdibus") {
        // VID_0403+PID_6001+A50285BIA: the serial number, then the channel letter.
        if (fields.size() >= 3) id.serial = std::string(fields[2]);
        return id;
    }
    id.interface = Field(fields, "MI_");
    // An interface's own instance part is made up; the serial number sits
    // on the parent, the USB device itself.
    const std::string_view own = parts.size() >= 3 ? parts[2] : std::string_view();
    const std::vector<std::string_view> parent = Split(parentId, '\\');
    if (!id.interface.empty() && parent.size() >= 3 && IsSerialNumber(parent[2])) id.serial = std::string(parent[2]);
    else if (id.interface.empty() && IsSerialNumber(own)) id.serial = std::string(own);
    return id;
}

}  // namespace vx
