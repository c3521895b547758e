// The port list on Windows: the COM names the registry's SERIALCOMM key
// holds, with the device manager's friendly names where it gives them.
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
// The system headers make "interface" a keyword-like macro; the port
// identity has a field of that name.
#undef interface

#include <algorithm>
#include <cctype>
#include <map>

#include "serial/port_list.h"
#include "serial/port_name_order.h"
#include "serial/windows_device_id.h"

namespace vx {

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

// "COM12" -> "\\.\COM12"-free bare name; a name given as a device path
// loses its prefix.
std::string BareName(const std::string& name) {
    constexpr std::string_view kPrefix = "\\\\.\\";
    return name.rfind(kPrefix, 0) == 0 ? name.substr(kPrefix.size()) : name;
}

// The device manager's ports class ({4D36E978-E325-11CE-BFC1-08002BE10318}).
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// What the device manager tells about one COM port.
struct DeviceInfo {
    std::string friendly;  // without its " (COMn)" tail
    std::string instanceId, parentId;
};

std::string DeviceId(DEVINST node) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return Utf8(id);
}

// COM name -> what the device manager knows, for the ports it lists; empty
// where it tells nothing (Wine).
std::map<std::string, DeviceInfo> PortDevices() {
    std::map<std::string, DeviceInfo> devices;
    const HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return devices;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t port[64] = {};
        DWORD size = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const bool named =
            RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size) == ERROR_SUCCESS &&
            type == REG_SZ;
        RegCloseKey(key);
        if (!named) continue;
        const std::string com = Utf8(port);
        DeviceInfo info;
        wchar_t friendly[256] = {};
        if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                              nullptr)) {
            info.friendly = Utf8(friendly);
            const std::string tail = " (" + com + ")";
            if (info.friendly.size() > tail.size() &&
                info.friendly.compare(info.friendly.size() - tail.size(), tail.size(), tail) == 0)
                info.friendly.resize(info.friendly.size() - tail.size());
        }
        info.instanceId = DeviceId(device.DevInst);
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS) info.parentId = DeviceId(parent);
        devices[com] = std::move(info);
    }
    SetupDiDestroyDeviceInfoList(set);
    return devices;
}

// The COM names under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one value per
// present port, its data the name.
std::vector<std::string> RegistryPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[256] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r =
            RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string name = Utf8(data);
        if (!name.empty()) ports.push_back(name);
    }
    RegCloseKey(key);
    return ports;
}

}  // namespace

std::vector<PortEntry> ListPorts(const std::string&, const std::string&) {
    const std::map<std::string, DeviceInfo> devices = PortDevices();
    std::vector<PortEntry> ports;
    for (const std::string& name : RegistryPorts()) {
        const auto it = devices.find(name);
        ports.push_back({name, it == devices.end() ? std::string() : it->second.friendly});
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortEntry& a, const PortEntry& b) { return LessPortName(a.path, b.path); });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const PortEntry& a, const PortEntry& b) { return a.path == b.path; }),
                ports.end());
    return ports;
}

std::vector<PortEntry> ListDialogPorts(const PortEntry& current, const std::string&, const std::string&,
                                       const std::string&) {
    std::vector<PortEntry> ports = ListPorts();
    const bool listed =
        std::any_of(ports.begin(), ports.end(), [&](const PortEntry& p) { return p.path == current.path; });
    if (!current.path.empty() && !listed) {
        PortEntry remembered = current;
        if (!PortExists(remembered.path))
            remembered.product = remembered.product.empty() ? "not present" : remembered.product + ", not present";
        ports.push_back(std::move(remembered));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortEntry& a, const PortEntry& b) { return LessPortName(a.path, b.path); });
    return ports;
}

std::vector<PortEntry> ListPorts(const PortRoots&) { return ListPorts(); }

std::vector<PortEntry> ListDialogPorts(const PortEntry& current, const PortRoots&) { return ListDialogPorts(current); }

PortIdentity IdentifyPort(const std::string& path, const PortRoots&) {
    // A COM name the device manager does not list (Wine's mapped ptys,
    // port redirectors) has no identity but its name, which is all Windows
    // tells about it: it is taken at its word, as a link the user chose.
    const std::map<std::string, DeviceInfo> devices = PortDevices();
    const auto it = devices.find(BareName(path));
    if (it == devices.end() || it->second.instanceId.empty())
        return PortExists(path) ? PortIdentity::OfKind(PortIdentity::Kind::ChosenName) : PortIdentity{};
    PortIdentity id = IdentityFromInstanceIds(it->second.instanceId, it->second.parentId);
    id.product = it->second.friendly;
    return id;
}

bool PortExists(const std::string& path) {
    // The bare name of a COM port names a device, not a file: COM10 and up
    // are no DOS names, so a file test would look in the current folder.
    const std::string name = BareName(path);
    if (name.empty()) return false;
    char target[1024];
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) return true;
    const std::vector<std::string> ports = RegistryPorts();
    if (std::find(ports.begin(), ports.end(), name) != ports.end()) return true;
    // A name no device driver announced (Wine's dosdevices links): asked
    // for no access, the open reaches only what the name leads to, and a
    // port another program holds answers that it is busy.
    const std::wstring device = L"\\\\.\\" + std::wstring(name.begin(), name.end());
    const HANDLE h =
        CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    const DWORD e = GetLastError();
    return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION;
}

}  // namespace vx
