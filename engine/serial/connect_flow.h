#pragma once
// The decisions of connecting: whether the I/O thread is free, what the
// connect dialog starts from, which list entries it selects, how the line
// format is edited and read, what OK hands back, and the Ctrl+OK wait for a
// board that drops off the bus and comes back (a reset into its loader).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "serial/connection.h"
#include "serial/link_state.h"
#include "serial/port_list.h"

namespace vx {

inline constexpr std::array<std::string_view, 16> kBaudRates = {
    "300",   "600",   "1200",   "1800",   "2400",   "4800",   "9600",   "19200",
    "38400", "57600", "115200", "230400", "460800", "576000", "921600", "1152000"};
inline constexpr std::string_view kDefaultBaudText = "38400";
// The port list's only entry when the system has no serial ports.
inline constexpr std::string_view kNoPortsEntry = "  - no ports found -  ";

// What the connect command does after its first checks.
enum class ConnectStep {
    Refused,         // the I/O thread is stuck in a port call; code 10 is posted
    ShowDialog,      // let the user choose
    OpenRemembered,  // the hot key with a remembered port: open it at once
};

struct ConnectPlan {
    ConnectStep step = ConnectStep::Refused;
    Connection choice;
};

// ConnectCommand up to the dialog. fromMenu is false for the hot key.
// A quick reconnect forgets the remembered connection first, so it comes
// back only if the open succeeds; the dialog then still starts from the
// last connection that opened (GoodPort), which is never forgotten.
ConnectPlan PlanConnect(LinkStatus& link, ErrorSlot& errors, Millis now, bool fromMenu);

// The line format as OpenPort takes it. Parity is -1 for a letter other
// than N, O, E; a position the text lacks reads as a blank.
struct LineFormat {
    int32_t dataBits = 8;
    int32_t parity = 0;
    int32_t stopBits = 1;
};
LineFormat ParseLineFormat(std::string_view format);

// The combo box entries: the ports as ListPorts gives them, or the single
// "no ports" entry.
std::vector<PortEntry> PortListEntries(std::vector<PortEntry> ports);

// The recent network ports after the serial ones, each listed once.
std::vector<PortEntry> WithNetworkPorts(std::vector<PortEntry> ports, const std::vector<std::string>& recent);

// The last entry whose path equals text exactly, if any.
std::optional<int> LastEntryEqual(const std::vector<PortEntry>& entries, std::string_view text);

// What the dialog selects when it opens. A remembered port that is gone
// resets the format to 8-N-1; a rate not offered selects 38400.
struct OpeningSelection {
    int portIndex = 0;
    int baudIndex = 0;
    std::string format;
};
OpeningSelection SelectOnOpen(const std::vector<PortEntry>& entries, const Connection& choice);

// After the list is refilled as it drops down: the entry to select.
int ReselectAfterRefill(const std::vector<PortEntry>& entries, std::string_view rememberedText);

// ComboBoxANYKeyDown: what a key pressed in one of the two boxes does.
// Only the port box with "edit" checked takes typing; elsewhere the lists
// are the only way to choose. Enter is OK in both boxes.
enum class ComboKey { Leave, AcceptDialog, Swallow };
ComboKey ComboBoxKey(bool portBox, bool editChecked, int virtualKey);

// A format menu item: "5".."8" data bits, "none"/"odd"/"even" parity,
// "1"/"2" stop bits, "Reset". A format too short for the position is first
// completed from 8-N-1.
std::string ApplyFormatItem(std::string format, std::string_view item);

// Blanks and control characters off both ends.
std::string TrimControls(std::string_view text);

// OK's reading of the two boxes: nothing when the no-ports entry is chosen
// (OK then acts as Cancel); a rate that is not a decimal number above
// zero is 38400.
std::optional<Connection> AcceptChoice(std::string_view portText, std::string_view baudText, std::string_view format);

// Ctrl+OK: wait, at most 9999 ms and then 100 ms more, for the port to
// disappear and appear again. The window shows each phase's colour and the
// time left, and keeps handling its events between polls.
class PortWaitWindow {
public:
    virtual ~PortWaitWindow() = default;
    enum class Phase { WaitGone, WaitBack };  // maroon, then green
    virtual void ShowWaitPhase(Phase phase) = 0;
    virtual void ShowTimeLeft(std::string_view text) = 0;
    virtual void ProcessEvents() = 0;
};

inline constexpr Millis kPortWaitMs = 9999;
inline constexpr Millis kPortWaitPollMs = 10;
inline constexpr Millis kPortWaitSettleMs = 100;

// "0042ms": the time left as four digits.
std::string TimeLeftText(Millis left);

void WaitForPortRecreated(Clock& clock, const std::function<bool()>& portExists, PortWaitWindow& window);

}  // namespace vx
