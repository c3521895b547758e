#include "serial/posix_port.h"
#include "serial_device.h"

namespace vx {

std::unique_ptr<SerialPort> MakeSerialDevice() { return std::make_unique<PosixSerialPort>(); }

}  // namespace vx
