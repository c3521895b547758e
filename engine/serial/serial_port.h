#pragma once
// The port layer: every call the link makes on a serial port, behind one
// interface so each platform maps them onto its own API and tests can put a
// scripted port in its place. Calls return 0 on success or the platform's
// error number; none of them throws (a port that does is treated as broken).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "serial/link_state.h"

namespace vx {

// "none", "rts-cts", "xon-xoff": the command line's and the file's words.
std::string_view FlowControlName(FlowControl flow);
// Nothing for a word that is not one of the three.
std::optional<FlowControl> ParseFlowControl(std::string_view name);

enum : int32_t { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };

// What the line definition text names; zero where it names nothing.
struct LineSettings {
    int32_t baud = 0;
    int32_t dataBits = 0;
    int32_t parity = kParityNone;
    int32_t stopBits = 0;
    // Not part of the definition text: set beside it.
    FlowControl flow = FlowControl::None;
};

// "baud=38400 parity=n data=8 stop=1"; a parity outside 0..2 adds no clause.
std::string LineDefinition(int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits);
// Reads a definition as LineDefinition writes it. Unknown words or values
// that are not decimal numbers make it fail; missing clauses stay as they are.
bool ParseLineDefinition(std::string_view definition, LineSettings& out);

// Why a name of more than limit bytes is not opened; empty when it fits.
std::string NameLengthRefusal(std::string_view path, size_t limit);

class SerialPort : public PortControl {
public:
    // The path the platform opens for a port name ("COM3" -> "\\.\COM3").
    virtual std::string DevicePath(std::string_view name) const { return std::string(name); }

    // Whether this kind of port knows its own names (a network address):
    // then it, not the file system, tells whether the port is there now.
    virtual bool OwnsName(std::string_view /*name*/) const { return false; }
    virtual bool Present(const std::string& /*name*/) { return false; }
    // Whether opening this name may wait on something far (a network
    // server): the session then opens it on a thread of its own.
    virtual bool OpensSlowly(std::string_view /*name*/) const { return false; }

    // Why this path is not opened at all (empty: it may be): a name longer
    // than the system takes, or a device that is no port.
    virtual std::string Refusal(const std::string& /*path*/) const { return {}; }

    // The opening steps, in order. Each is one step of the open dialogs.
    virtual int Open(const std::string& path) = 0;                                      // "CreateFile"
    virtual int SetupQueues(int32_t rxBytes, int32_t txBytes) = 0;                      // "SetupComm"
    virtual int BuildLineSettings(std::string_view definition, LineSettings& out) = 0;  // "BuildCommDCB"
    virtual int ApplyLineSettings(const LineSettings& settings) = 0;                    // "SetCommState"
    virtual int SetTimeouts() = 0;                                                      // "SetCommTimeouts"

    // I/O thread. Bytes waiting in the driver's receive queue.
    virtual int QueuedCount(int32_t& count) = 0;
    // Reads up to n bytes that are already queued; never waits.
    virtual int Read(uint8_t* buf, int32_t n, int32_t& got) = 0;
    // Returns once all n bytes are written (or the port failed or was
    // cancelled); a partial write is continued, never dropped.
    virtual int Write(const uint8_t* buf, int32_t n) = 0;

    // Waits until Wake was called, timeoutMs passed (never when negative), or (when watchPort)
    // the port has failed or hung up or (when wantRead too) has bytes to
    // read; what woke it is not told, the caller simply looks. Offline the
    // port is not watched: a wait must not hold a port that is being
    // closed. False when the port cannot wait: the caller then polls on
    // its own clock.
    virtual bool WaitEvents(int /*timeoutMs*/, bool /*watchPort*/, bool /*wantRead*/) { return false; }
    // Any thread: ends a WaitEvents in progress, or the next one at once.
    virtual void Wake() {}

    // Makes a Write in progress give up soon; the next Open clears it.
    virtual void CancelIo() {}
    // Closes the port; does nothing harmful when none is open.
    virtual void Close() = 0;

    // The platform's message for an error number.
    virtual std::string MessageText(int error) const = 0;
    // The call a step makes here, for the messages; the steps are named by
    // their Windows calls (CreateFile, SetupComm, BuildCommDCB ...).
    virtual std::string CallName(const char* step) const { return step; }
    // One sentence that tells the user how to overcome the error, or empty.
    virtual std::string Advice(const std::string& /*path*/, int /*error*/) const { return {}; }
    // The bytes a protocol layer of the port exchanged beside the device's
    // (telnet's commands), for the byte monitor. I/O thread, while online:
    // while wanted they are kept, and each call hands what came since the
    // last to sink (sent: the port's own, else the server's).
    using LayerSink = void (*)(void* context, bool sent, std::span<const uint8_t> bytes);
    virtual void TakeLayerBytes(bool /*wanted*/, LayerSink /*sink*/, void* /*context*/) {}
    // What the user should know about the connection that just opened
    // (a server that fell back to plain telnet), or empty.
    virtual std::string OpenNote() const { return {}; }
};

}  // namespace vx
