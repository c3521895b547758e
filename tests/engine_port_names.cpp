// The order ports are listed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/port_name_order.h"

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

}  // namespace
}  // namespace vx
