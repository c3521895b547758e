#pragma once
// What identified the device behind a port name when it opened, so that a
// lost link is taken up again only by that device: a path is no identity
// (the kernel gives a gone pty's number to the next program, and a
// /dev/ttyACM0 that comes back may be another board). The platform's port
// list code fills it in; comparing is the same everywhere.
#include <string>

namespace vx {

struct PortIdentity {
    enum class Kind {
        Unknown,         // nothing tells what it is: never taken up by itself
        ChosenName,      // a link the user chose (by-id, socat): the name is the point
        PseudoTerminal,  // gone for good once closed
        Usb,             // vendor, product, serial number and interface
        Fixed,           // a port of the machine itself, at its place in the system
        Network,         // a host and port: whoever answers there is the device
    };
    Kind kind = Kind::Unknown;
    std::string vendorId, productId, serial, interface;
    std::string product;   // the product's name, shown, not compared
    std::string location;  // Fixed: where the system has the device

    static PortIdentity OfKind(Kind k) {
        PortIdentity id;
        id.kind = k;
        return id;
    }
};

enum class PortMatch {
    Same,      // take it up
    Stranger,  // another device has the name now
};

// Whether the device now behind the name is the one that was opened there.
PortMatch MatchPort(const PortIdentity& opened, const PortIdentity& now);

// Kept as the last port only when it can be found again by its name.
inline bool WorthRemembering(const PortIdentity& id) { return id.kind != PortIdentity::Kind::PseudoTerminal; }

// "USB 2e8a:000a, serial E6605838, interface 00 (Pico)", for tooltips.
std::string DescribePort(const PortIdentity& id);

// Where the system tells about its devices; tests point both at a tree of
// their own. On Linux: the sysfs root and the device folder.
struct PortRoots {
    std::string system = "/sys";
    std::string devices = "/dev";
};

// The device behind path now. Implemented by the platform's port list.
PortIdentity IdentifyPort(const std::string& path, const PortRoots& roots = {});

}  // namespace vx
