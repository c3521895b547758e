#include "serial/port_identity.h"

namespace vx {

PortMatch MatchPort(const PortIdentity& opened, const PortIdentity& now) {
    using Kind = PortIdentity::Kind;
    switch (opened.kind) {
        case Kind::ChosenName:
        case Kind::Network: return PortMatch::Same;
        case Kind::Usb:
            return now.kind == Kind::Usb && now.vendorId == opened.vendorId && now.productId == opened.productId &&
                           now.serial == opened.serial && now.interface == opened.interface
                       ? PortMatch::Same
                       : PortMatch::Stranger;
        case Kind::Fixed:
            return now.kind == Kind::Fixed && now.location == opened.location ? PortMatch::Same : PortMatch::Stranger;
        case Kind::PseudoTerminal:
        case Kind::Unknown: return PortMatch::Stranger;
    }
    return PortMatch::Stranger;
}

std::string DescribePort(const PortIdentity& id) {
    using Kind = PortIdentity::Kind;
    switch (id.kind) {
        case Kind::ChosenName: return "a name chosen for the device, whatever it leads to";
        case Kind::Network: return "a network address, whatever server answers there";
        case Kind::PseudoTerminal: return "a pseudo-terminal, which never comes back once closed";
        case Kind::Fixed: return "a port of this machine (" + id.location + ")";
        case Kind::Unknown: return "a device the system tells nothing about";
        case Kind::Usb: {
            std::string text = "USB " + id.vendorId + ":" + id.productId;
            text += id.serial.empty() ? ", no serial number" : ", serial " + id.serial;
            if (!id.interface.empty()) text += ", interface " + id.interface;
            if (!id.product.empty()) text += " (" + id.product + ")";
            return text;
        }
    }
    return {};
}

}  // namespace vx
