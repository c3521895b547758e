#pragma once
// The numbers the terminal passes between its parts, named: the link state,
// the port call the I/O thread is in, and the deferred error codes.
#include <cstdint>

namespace vx {

// The link state word, shared with the I/O thread.
enum LinkStateValue : int32_t { kOffline = 0, kOnline = 1 };

// BusyFunction: the port call the I/O thread is in, which the busy message
// names (deferred_errors.cpp). 2..5 are not used: opening, I/O control,
// flushing and setting attributes run on the GUI thread, never on the I/O
// thread the busy message is about.
enum BusyCall : int32_t { kBusyNone = 0, kBusyClose = 1, kBusyRead = 6, kBusyWrite = 7, kBusyQueueCount = 8 };

// The deferred error codes: posted to the ErrorSlot by whoever met the
// trouble (the I/O thread, a command, the window) and shown later by the
// error tick as a warning box; the texts are in deferred_errors.cpp.

enum DeferredError : int32_t {
    kErrorNone = 0,
    // 1..5 have texts but no path posts them now: opening, flushing and
    // configuring a port report at once through the port driver's dialogs,
    // and a failed read or write is a link failure (101..106). They are kept
    // for a port layer that reports these later instead of at once.
    kErrorOpenFailed = 1,
    kErrorFlushFailed = 2,
    kErrorConfigureFailed = 3,
    kErrorReadFailed = 4,
    kErrorWriteFailed = 5,
    // The receive log could not be appended to or created.
    kErrorLogAppend = 6,
    kErrorLogCreate = 7,
    // A screen font refused: cells narrower than 8 pixels, or a window that
    // would not fit (data: needed and available width and height).
    kErrorFontTooSmall = 8,
    kErrorFontTooLarge = 9,
    // Connecting while the I/O thread is stuck in a port call (data: the
    // BusyFunction code, receive busy, transmit busy).
    kErrorIoBusy = 10,
    // Alt+7's control string has a "/" without a digit after it.
    kErrorMissingDigit = 11,
    // A write to the receive log failed and the log stopped (data: the
    // file's size then, low and high 31 bits; -1: not a plain file).
    kErrorLogWrite = 12,
    // Link failures, posted by the I/O thread as it takes the link down:
    // the call that failed and whether it threw (data: the port's error).
    kFailQueueCount = 101,
    kFailQueueCountThrew = 102,
    kFailRead = 103,
    kFailReadThrew = 104,
    kFailWrite = 105,
    kFailWriteThrew = 106,
};

// A link failure: the reconnect takes it up while it is on.
inline bool IsLinkFailureCode(int32_t code) { return code >= kFailQueueCount && code <= kFailWriteThrew; }

}  // namespace vx
