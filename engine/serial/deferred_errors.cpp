/*
 * Turns a posted error code and its four companion numbers into the text of a warning box and
 * shows it. ShowPendingError takes a snapshot of the slot, has ErrorText build the message,
 * empties the slot and hands the text to the host. ErrorText picks the wording by code, and what
 * the four numbers mean depends on that code: busy flags, pixel sizes or a file position. Lines
 * end in a carriage return alone, and the padding spaces are part of the text.
 */
#include "serial/deferred_errors.h"

namespace vx {

namespace {

using std::to_string;

// Serves as left margin and as right padding. It is built during static initialisation, so the
// builders that use it must not run from another file's static initialiser.
const std::string kIndent = "      ";

std::string CommunicationsError(std::string_view what, std::string_view portName) {
    return "\r      Communications Error      \r\r      " + std::string(what) + "      \r      " +
           std::string(portName) + kIndent + "\r";
}

// A link failure: the port is closed, and the user is told which one.
std::string ConnectionClosed(std::string_view what, std::string_view portName) {
    return CommunicationsError(what, portName) + "\r" + kIndent + "Connection has been Closed" + kIndent + "\r";
}

// data[1] stands for the receive side and data[2] for the transmit side. Equal values name neither
// side and are tested first: with both at 1, the next test would otherwise blame the receiver
// alone. The names end in a space because BusyText continues with "is Busy".
std::string BusyWho(const std::array<int32_t, 4>& data) {
    if (data[1] == data[2]) return "";
    if (data[1] == 1) return "(Serial Receive) ";
    if (data[2] == 1) return "(Serial Transmit) ";
    return "";
}

std::string BusyText(const std::array<int32_t, 4>& data) {
    return "\r      Communications System " + BusyWho(data) + "is Busy" + kIndent + "\r\r" + kIndent +
           "Waiting on function:  " + BusyFunctionName(data[0]) + kIndent + "\r" + kIndent +
           "Please wait 30 seconds, then try again" + kIndent + "\r";
}

std::string FontTooLargeText(const std::array<int32_t, 4>& data) {
    return "\r      Selected font size is too large      \r\r      need: " + to_string(data[0]) + " x " +
           to_string(data[1]) + " pixels" + kIndent + "\r" + kIndent + "have: " + to_string(data[2]) + " x " +
           to_string(data[3]) + " pixels" + kIndent + "\r";
}

std::string UnknownErrorText(int32_t code, const std::array<int32_t, 4>& data) {
    return "\r      An unknown error (" + to_string(code) + ") has occured" + kIndent + "\r" + kIndent +
           "data : " + to_string(data[0]) + ", " + to_string(data[1]) + ", " + to_string(data[2]) + ", " +
           to_string(data[3]) + kIndent + "\r";
}

// The reason's line, when there is one.
std::string ReasonLine(std::string_view reason) {
    return reason.empty() ? std::string() : kIndent + std::string(reason) + kIndent + "\r";
}

std::string LogStoppedText(const std::array<int32_t, 4>& data, std::string_view log, std::string_view reason) {
    std::string where = "The log stopped; nothing more was written.";
    // A negative data[0] means that no position is known, and the general sentence stays.
    if (data[0] >= 0) {
        // The position comes in two parts, the low 31 bits first: data[0] = 5 and data[1] = 1 give
        // 5 + 2147483648 = 2147483653 bytes. The widening comes before the shift, which would
        // overflow in 32 bits.
        const long long size = static_cast<long long>(data[0]) + (static_cast<long long>(data[1]) << 31);
        where = "The log stopped at " + to_string(size) + " bytes; nothing more was written.";
    }
    return "\r      Failed to write to the Log File:      \r      " + std::string(log) + kIndent + "\r" +
           ReasonLine(reason) + "\r" + kIndent + where + kIndent + "\r";
}

const char* const kMissingDigitText =
    "\r      Missing Decimal Digit(s) following  \"/\"  Character      \r\r      Enter  //  if a single  /  "
    "character is required,      \r      otherwise there must be at least ONE decimal      \r      digit "
    "after each  /  character.  Any digits beyond      \r      the 3rd are treated as plain text.      \r";

}  // namespace

std::string BusyFunctionName(int32_t busyFunction) {
    switch (busyFunction) {
        case kBusyClose: return "Close Device";
        case kBusyRead: return "Read Data";
        case kBusyWrite: return "Write Data";
        case kBusyQueueCount: return "Check Rx Queue";
        default: return "other";
    }
}

std::string ErrorText(int32_t code, const std::array<int32_t, 4>& data, std::string_view portName,
                      std::string_view logFileName, std::string_view logReason) {
    const std::string log(logFileName);
    switch (code) {
        case kErrorOpenFailed: return CommunicationsError("Failed to open serial port:", portName);
        case kErrorFlushFailed: return CommunicationsError("Failed to flush serial port:", portName);
        case kErrorConfigureFailed: return CommunicationsError("Failed to configure serial port:", portName);
        // Failures to count the queue get the same text as failed reads, so the box does not tell
        // these five codes apart.
        case kErrorReadFailed:
        case kFailQueueCount:
        case kFailQueueCountThrew:
        case kFailRead:
        case kFailReadThrew: return ConnectionClosed("Error reading data from serial port:", portName);
        case kErrorWriteFailed:
        case kFailWrite:
        case kFailWriteThrew: return ConnectionClosed("Error writing data to serial port:", portName);
        case kErrorLogAppend:
            return "\r      Failed to Append to existing Log File:      \r      " + log + kIndent + "\r" +
                   ReasonLine(logReason);
        case kErrorLogCreate:
            return "\r      Could not create new Log File:      \r      " + log + kIndent + "\r" +
                   ReasonLine(logReason);
        case kErrorLogWrite: return LogStoppedText(data, log, logReason);
        case kErrorFontTooSmall: return "\r      Selected font size is too small      \r";
        case kErrorFontTooLarge: return FontTooLargeText(data);
        case kErrorIoBusy: return BusyText(data);
        case kErrorMissingDigit: return kMissingDigitText;
        // A code without a case of its own still reaches the user, with its raw numbers.
        default: return UnknownErrorText(code, data);
    }
}

bool ShowPendingError(ErrorSlot& slot, Host& host, std::string_view logFileName, std::string_view logReason) {
    // Acquire pairs with the release store that publishes the code, so the companions and the port
    // name written before it are visible once a nonzero code is seen. That is why relaxed loads
    // are enough below.
    const int32_t code = slot.ErrorCode.load(std::memory_order_acquire);
    if (code == 0) return false;
    std::array<int32_t, 4> data{};
    for (size_t i = 0; i < data.size(); ++i) data[i] = slot.ErrorData[i].load(std::memory_order_relaxed);
    // Must come before Clear, which wipes the port name that is read here straight from the slot.
    const std::string text = ErrorText(code, data, slot.ErrorPortName, logFileName, logReason);
    // Emptied before the box is shown: a posting made while it is open is
    // shown by a later tick.
    slot.Clear();
    host.ShowWarning(kErrorCaption, text);
    return true;
}

}  // namespace vx
