// The order ports are listed in, and a COM port's identity read from the
// Windows device tree's instance IDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/port_name_order.h"
#include "serial/windows_device_id.h"

namespace vx {
namespace {

TEST(PortNameOrder, NumbersCompareByValueAndLettersIgnoreCase) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"COM2", "COM10", true},
        {"COM10", "COM2", false},
        {"COM9", "COM9", false},
        {"com3", "COM4", true},
        {"COM4", "com3", false},
        {"COM02", "COM3", true},
        {"COM", "COM1", true},
        {"COM1", "COM", false},
        {"ttyUSB2", "ttyUSB10", true},
        {"ttyACM0", "ttyUSB0", true},
        {"COM99999999999999999999", "COM100000000000000000000", true},
    };
    for (const Case& c : cases) EXPECT_EQ(LessPortName(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(PortNameOrder, SortsAComPortList) {
    std::vector<std::string> ports = {"COM10", "COM3", "COM1", "COM12", "COM2"};
    std::sort(ports.begin(), ports.end(),
              [](const std::string& a, const std::string& b) { return LessPortName(a, b); });
    EXPECT_EQ(ports, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM10", "COM12"}));
}

TEST(WindowsDeviceId, UsbBoardsAdaptersAndFixedPorts) {
    using Kind = PortIdentity::Kind;
    struct Case {
        const char* instance;
        const char* parent;
        Kind kind;
        const char* vendor;
        const char* product;
        const char* serial;
        const char* interface;
    } cases[] = {
        // A composite board's interface: the serial number is the parent's.
        {"USB\\VID_2E8A&PID_000A&MI_00\\6&1A2B3C&0&0000", "USB\\VID_2E8A&PID_000A\\E6605838", Kind::Usb, "2e8a", "000a",
         "E6605838", "00"},
        // A single-function adapter with a serial number of its own.
        {"USB\\VID_10C4&PID_EA60\\0001", "USB\\ROOT_HUB30\\4&1&0", Kind::Usb, "10c4", "ea60", "0001", ""},
        // No serial number: Windows made the instance part up.
        {"USB\\VID_1A86&PID_7523\\5&2C0D3E&0&2", "", Kind::Usb, "1a86", "7523", "", ""},
        // The parent made up too.
        {"USB\\VID_2341&PID_8036&MI_00\\7&AB&0&0000", "USB\\VID_2341&PID_8036\\6&1F&0&3", Kind::Usb, "2341", "8036", "",
         "00"},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "", Kind::Usb, "0403", "6001", "A50285BIA", ""},
        {"ACPI\\PNP0501\\1", "ACPI\\PNP0A03\\0", Kind::Fixed, "", "", "", ""},
        {"", "", Kind::Unknown, "", "", "", ""},
        {"garbage", "", Kind::Unknown, "", "", "", ""},
    };
    for (const Case& c : cases) {
        const PortIdentity id = IdentityFromInstanceIds(c.instance, c.parent);
        EXPECT_EQ(id.kind, c.kind) << c.instance;
        EXPECT_EQ(id.vendorId, c.vendor) << c.instance;
        EXPECT_EQ(id.productId, c.product) << c.instance;
        EXPECT_EQ(id.serial, c.serial) << c.instance;
        EXPECT_EQ(id.interface, c.interface) << c.instance;
        if (c.kind == Kind::Fixed) {
            EXPECT_EQ(id.location, c.instance);
        }
    }
}

// The same board in another USB socket gets another made-up parent part
// but keeps its serial number: taken up again. Another board of the same
// make is a stranger.
TEST(WindowsDeviceId, SameBoardMatchesAnotherBoardDoesNot) {
    const PortIdentity opened =
        IdentityFromInstanceIds("USB\\VID_2E8A&PID_000A&MI_00\\6&1A2B3C&0&0000", "USB\\VID_2E8A&PID_000A\\E6605838");
    const PortIdentity moved =
        IdentityFromInstanceIds("USB\\VID_2E8A&PID_000A&MI_00\\6&99&0&0000", "USB\\VID_2E8A&PID_000A\\E6605838");
    const PortIdentity other =
        IdentityFromInstanceIds("USB\\VID_2E8A&PID_000A&MI_00\\6&1A2B3C&0&0000", "USB\\VID_2E8A&PID_000A\\F00D0001");
    EXPECT_EQ(MatchPort(opened, moved), PortMatch::Same);
    EXPECT_EQ(MatchPort(opened, other), PortMatch::Stranger);
}

}  // namespace
}  // namespace vx
