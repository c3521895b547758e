#pragma once
// The system's serial port layer for the window's session: one platform
// file of each pair is built (serial_device_posix.cpp, serial_device_win32.cpp).
#include <memory>

#include "serial/serial_port.h"

namespace vx {

std::unique_ptr<SerialPort> MakeSerialDevice();

}  // namespace vx
