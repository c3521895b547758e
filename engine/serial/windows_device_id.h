#pragma once
// Reading a device's identity out of the Windows device tree's instance IDs
// (plain text, so it is tested on every system): "USB\VID_2E8A&PID_000A&MI_00\6&1A2B&0&0000"
// for an interface of a composite board, whose parent "USB\VID_2E8A&PID_000A\E6605838"
// carries the serial number; "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000" for an
// FTDI adapter; anything else (ACPI\PNP0501\1) is a port of the machine.
#include <string_view>

#include "serial/port_identity.h"

namespace vx {

// parentId is the instance ID of the device's parent, empty when unknown.
PortIdentity IdentityFromInstanceIds(std::string_view instanceId, std::string_view parentId);

}  // namespace vx
