#pragma once
// Which serial ports exist now: the names OpenPort accepts, for the connect
// dialog's list, and the yes-or-no test its Ctrl+OK wait polls.
#include <string>
#include <vector>

#include "serial/port_identity.h"

namespace vx {

struct PortEntry {
    std::string path;     // what OpenPort is given, e.g. /dev/ttyACM0
    std::string product;  // the USB product name when the system knows it
};

// The serial devices present: ttys with a driver behind them, without the
// legacy ttyS slots that have no UART. Sorted by path, ignoring case.
// The roots are parameters so tests can lay out a tree of their own.
std::vector<PortEntry> ListPorts(const std::string& sysClassTty = "/sys/class/tty", const std::string& devDir = "/dev");

// The same under the roots' sysfs and device folder.
std::vector<PortEntry> ListPorts(const PortRoots& roots);

// What the connect dialog lists: the ports of ListPorts, the stable names
// under byIdDir (/dev/serial/by-id: the same board whatever tty it gets),
// described by the tty they point at and its product, and the port open
// already chosen (current: the port open now or last used, with a note)
// when it is neither, e.g. a pty or a symlink elsewhere, its note saying
// "not present" when it is gone. Sorted as ListPorts.
std::vector<PortEntry> ListDialogPorts(const PortEntry& current, const std::string& byIdDir = "/dev/serial/by-id",
                                       const std::string& sysClassTty = "/sys/class/tty",
                                       const std::string& devDir = "/dev");

// The same under the roots, by-id names from their serial/by-id folder.
std::vector<PortEntry> ListDialogPorts(const PortEntry& current, const PortRoots& roots);

// The port exists: its path names something that is not a directory (on
// Windows: the COM name is a device now).
bool PortExists(const std::string& path);

}  // namespace vx
