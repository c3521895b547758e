#include "serial/win32_port.h"
#include "serial_device.h"

namespace vx {

std::unique_ptr<SerialPort> MakeSerialDevice() { return std::make_unique<Win32SerialPort>(); }

}  // namespace vx
