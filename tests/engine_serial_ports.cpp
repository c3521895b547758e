// Port discovery over a sysfs tree laid out by the test: which ttys count as
// serial ports, their USB product names, and the order.
#include <gtest/gtest.h>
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
    void AddUsbTty(const std::string& name, const std::string& product, const std::string& interface) {
        const fs::path usbDevice = devices / ("usb1/1-" + name);
        WriteFile(usbDevice / "idVendor", "2e8a\n");
        WriteFile(usbDevice / "product", product + "\n");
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

    const auto ports =
        ListDialogPorts({"/tmp/vexilon-pty-link", "open now"}, byId.string(), sys.string(), dev.string());
    std::vector<std::pair<std::string, std::string>> got;
    for (const PortEntry& p : ports) got.emplace_back(p.path, p.product);
    const std::vector<std::pair<std::string, std::string>> want = {
        {(byId / "usb-Raspberry_Pi_Pico_E6605838-if00").string(), "ttyACM0, Pico"},
        {(dev / "ttyACM0").string(), "Pico"},
        {(dev / "ttyUSB0").string(), "FT232R USB UART"},
        {"/tmp/vexilon-pty-link", "open now"},
    };
    EXPECT_EQ(got, want);

    // A listed port open now is not listed twice; nothing open adds nothing.
    EXPECT_EQ(
        ListDialogPorts({(dev / "ttyUSB0").string(), "open now"}, byId.string(), sys.string(), dev.string()).size(),
        3u);
    EXPECT_EQ(ListDialogPorts({}, (root / "no-by-id").string(), sys.string(), dev.string()).size(), 2u);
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
