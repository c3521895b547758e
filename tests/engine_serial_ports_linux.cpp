// Port discovery over a sysfs tree laid out by the test: which ttys count as
// serial ports, their USB product names, and the order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/port_list.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

class SerialPortList : public ::testing::Test {
protected:
    SerialPortList() {
        fs::remove_all(root);
        fs::create_directories(sys);
        fs::create_directories(dev);
        fs::create_directories(devices);
    }
    ~SerialPortList() override { fs::remove_all(root); }

    static void WriteFile(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // A tty class entry; devicePath empty for a tty without a driver.
    void AddTty(const std::string& name, const fs::path& devicePath, bool nodeInDev = true) {
        fs::create_directories(sys / name);
        if (!devicePath.empty()) {
            fs::create_directories(devicePath);
            fs::create_directory_symlink(devicePath, sys / name / "device");
        }
        if (nodeInDev) WriteFile(dev / name, "");
    }
    void AddUsbTty(const std::string& name, const std::string& product, const std::string& interface,
                   const std::string& serial = "E6605838") {
        const fs::path usbDevice = devices / ("usb1/1-" + name);
        WriteFile(usbDevice / "idVendor", "2e8a\n");
        WriteFile(usbDevice / "idProduct", "000a\n");
        WriteFile(usbDevice / "product", product + "\n");
        if (!serial.empty()) WriteFile(usbDevice / "serial", serial + "\n");
        const fs::path interfaceDir = usbDevice / interface.substr(0, interface.find('/'));
        WriteFile(interfaceDir / "bInterfaceNumber", "00\n");
        AddTty(name, usbDevice / interface);
    }
    std::vector<std::string> Paths(const std::vector<PortEntry>& ports) const {
        std::vector<std::string> v;
        for (const auto& p : ports) v.push_back(fs::path(p.path).filename().string());
        return v;
    }

    fs::path root = fs::path(::testing::TempDir()) / ("vexilon-ports-" + std::to_string(getpid()));
    fs::path sys = root / "sys/class/tty";
    fs::path dev = root / "dev";
    fs::path devices = root / "sys/devices";
};

TEST_F(SerialPortList, ListsRealPortsSortedIgnoringCase) {
    AddTty("tty0", {});  // virtual console: no driver
    AddTty("console", {});
    AddTty("ttyS0", devices / "platform/serial8250/tty/ttyS0");
    WriteFile(sys / "ttyS0/type", "4\n");  // a 16550A answered
    AddTty("ttyS1", devices / "platform/serial8250/tty/ttyS1");
    WriteFile(sys / "ttyS1/type", "0\n");           // legacy slot, nothing there
    AddTty("ttyAMA0", devices / "platform/uart0");  // no type file: its driver found it
    AddTty("ttymxc0", devices / "platform/uart1");  // sorts before ttyS0 only when case is ignored
    AddUsbTty("ttyACM0", "Pico", "1-1:1.0");
    AddUsbTty("ttyUSB0", "FT232R USB UART", "1-2:1.0/ttyUSB0");
    AddTty("ttyUSB9", devices / "usb1/gone", false);  // unplugged: no node left

    const auto ports = ListPorts(sys.string(), dev.string());
    EXPECT_EQ(Paths(ports), (std::vector<std::string>{"ttyACM0", "ttyAMA0", "ttymxc0", "ttyS0", "ttyUSB0"}));
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].path, (dev / "ttyACM0").string());
    EXPECT_EQ(ports[0].product, "Pico");
    EXPECT_EQ(ports[1].product, "");
    EXPECT_EQ(ports[2].product, "");
    EXPECT_EQ(ports[4].product, "FT232R USB UART");
}

// The dialog's list adds the stable by-id names (described by the tty they
// lead to) and the port open now, each once; a dangling link is left out.
TEST_F(SerialPortList, DialogListsStableNamesAndTheOpenPort) {
    AddUsbTty("ttyACM0", "Pico", "1-1:1.0");
    AddUsbTty("ttyUSB0", "FT232R USB UART", "1-2:1.0/ttyUSB0");
    const fs::path byId = dev / "serial/by-id";
    fs::create_directories(byId);
    fs::create_symlink("../../ttyACM0", byId / "usb-Raspberry_Pi_Pico_E6605838-if00");
    fs::create_symlink("../../ttyUSB3", byId / "usb-FTDI_gone-if00-port0");  // unplugged

    const std::string openNow = (root / "pty-link").string();
    WriteFile(openNow, "");
    const auto ports = ListDialogPorts({openNow, "open now"}, byId.string(), sys.string(), dev.string());
    std::vector<std::pair<std::string, std::string>> got;
    for (const PortEntry& p : ports) got.emplace_back(p.path, p.product);
    const std::vector<std::pair<std::string, std::string>> want = {
        {(byId / "usb-Raspberry_Pi_Pico_E6605838-if00").string(), "ttyACM0, Pico"},
        {(dev / "ttyACM0").string(), "Pico"},
        {(dev / "ttyUSB0").string(), "FT232R USB UART"},
        {openNow, "open now"},
    };
    EXPECT_EQ(got, want);

    // A remembered port that is gone stays on the list, marked.
    const auto gone =
        ListDialogPorts({(root / "gone").string(), "last used"}, byId.string(), sys.string(), dev.string());
    ASSERT_EQ(gone.size(), 4u);
    EXPECT_EQ(gone.back().path, (root / "gone").string());
    EXPECT_EQ(gone.back().product, "last used, not present");

    // A listed port open now is not listed twice; nothing open adds nothing.
    EXPECT_EQ(
        ListDialogPorts({(dev / "ttyUSB0").string(), "open now"}, byId.string(), sys.string(), dev.string()).size(),
        3u);
    EXPECT_EQ(ListDialogPorts({}, (root / "no-by-id").string(), sys.string(), dev.string()).size(), 2u);
}

// What identifies the device behind a name: the USB board's own data, the
// machine port's place, a link the user chose, a pty, or nothing known.
TEST_F(SerialPortList, IdentifiesTheDeviceBehindAName) {
    using Kind = PortIdentity::Kind;
    AddUsbTty("ttyACM0", "Pico", "1-1:1.0");
    AddUsbTty("ttyUSB0", "FT232R USB UART", "1-2:1.0/ttyUSB0", "");
    AddTty("ttyS0", devices / "pnp0/00:01/tty/ttyS0");
    fs::create_symlink(dev / "ttyACM0", root / "socat-link");
    const int pty = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(pty, 0);
    ASSERT_EQ(grantpt(pty), 0);
    ASSERT_EQ(unlockpt(pty), 0);
    const std::string ptyPath = ptsname(pty);
    const PortRoots roots{(root / "sys").string(), dev.string()};

    const struct {
        std::string path;
        Kind kind;
        std::string serial, interface, location;
    } cases[] = {
        {(dev / "ttyACM0").string(), Kind::Usb, "E6605838", "00", ""},
        {(dev / "ttyUSB0").string(), Kind::Usb, "", "00", ""},  // no serial number
        {(dev / "ttyS0").string(), Kind::Fixed, "", "", "devices/pnp0/00:01/tty/ttyS0"},
        {(root / "socat-link").string(), Kind::ChosenName, "", "", ""},
        {ptyPath, Kind::PseudoTerminal, "", "", ""},
        {(dev / "ttyACM7").string(), Kind::Unknown, "", "", ""},  // nothing in sysfs
    };
    for (const auto& c : cases) {
        const PortIdentity id = IdentifyPort(c.path, roots);
        EXPECT_EQ(id.kind, c.kind) << c.path;
        EXPECT_EQ(id.serial, c.serial) << c.path;
        EXPECT_EQ(id.interface, c.interface) << c.path;
        EXPECT_EQ(id.location, c.location) << c.path;
    }
    const PortIdentity board = IdentifyPort((dev / "ttyACM0").string(), roots);
    EXPECT_EQ(board.vendorId, "2e8a");
    EXPECT_EQ(board.productId, "000a");
    EXPECT_EQ(board.product, "Pico");
    EXPECT_EQ(DescribePort(board), "USB 2e8a:000a, serial E6605838, interface 00 (Pico)");
    close(pty);
}

TEST_F(SerialPortList, NoPortsGivesAnEmptyList) {
    AddTty("tty1", {});
    EXPECT_TRUE(ListPorts(sys.string(), dev.string()).empty());
    EXPECT_TRUE(ListPorts((root / "missing").string(), dev.string()).empty());
}

TEST_F(SerialPortList, PortExistsIsAFileTest) {
    WriteFile(dev / "ttyACM0", "");
    EXPECT_TRUE(PortExists((dev / "ttyACM0").string()));
    EXPECT_FALSE(PortExists((dev / "ttyACM1").string()));
    EXPECT_FALSE(PortExists(dev.string()));  // a directory is no port
    EXPECT_TRUE(PortExists("/dev/null"));
}

}  // namespace
}  // namespace vx
