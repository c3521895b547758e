#pragma once
// The receive log: a plain file of the characters shown on the screen, or,
// in raw mode, of every byte the port received as it came. Shown text may
// carry a wall-clock stamp at the start of each line.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/clock.h"

namespace vx {

struct ErrorSlot;

// Why a FIFO is refused as the log.
inline constexpr const char* kLogFifoReason = "It is a FIFO (named pipe); a log must be a file";

class ReceiveLog {
public:
    ReceiveLog() = default;
    ReceiveLog(const ReceiveLog&) = delete;
    ReceiveLog& operator=(const ReceiveLog&) = delete;
    ~ReceiveLog() { CloseQuietly(); }

    bool LogActive() const { return active_; }
    const std::string& Path() const { return path_; }

    // Opens path for writing (truncating) or appending; false when it fails,
    // with the reason in Reason(). Path() is the given name either way. A
    // FIFO is refused, never waited on: a log that blocks the window
    // whenever its reader stalls is no log.
    bool Open(const std::string& path, bool append);
    // Why the last open or write failed, in the system's words.
    const std::string& Reason() const { return reason_; }
    // Where a write failure is posted (kErrorLogWrite), once per log.
    void SetErrors(ErrorSlot* errors) { errors_ = errors; }
    // Turns logging on or off without touching the file.
    void SetActive(bool on) { active_ = on && file_ != nullptr; }

    // --- options, kept while the log is off ---
    // "[2026-12-21 14:03:07.123] " before the first character of each
    // shown line, read from clock (null: no stamps can be made).
    void SetTimestamps(bool on, Clock* clock);
    bool Timestamps() const { return timestamps_; }
    // Raw mode: the port's bytes (WriteRaw), not the shown text (Write).
    void SetRaw(bool on) { raw_ = on; }
    bool Raw() const { return raw_; }
    // Whether shown characters are written now (PutChar asks).
    bool TakesShownText() const { return active_ && !raw_; }
    // Whether the port's bytes are wanted now.
    bool TakesRawBytes() const { return active_ && raw_; }

    // One shown character; flushes after CR. A failing write or flush turns
    // logging off, closes the file and posts kErrorLogWrite with the size
    // the file had when it stopped (data: low and high 31 bits).
    void Write(uint8_t ch);
    // Received bytes in raw mode, flushed at once; a failure ends the log
    // as Write's does.
    void WriteRaw(std::span<const uint8_t> bytes);

    // Logging off, then flush and close, ignoring failures.
    void StopAndClose() {
        active_ = false;
        CloseQuietly();
    }

private:
    void CloseQuietly();
    bool WriteStamp();
    void Failed();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string reason_;
    ErrorSlot* errors_ = nullptr;
    bool active_ = false;
    bool timestamps_ = false;
    bool raw_ = false;
    Clock* clock_ = nullptr;
    // The next shown character starts a line (a CR or LF came last).
    bool lineStart_ = true;
};

// The stamp written before a line: "[" + FormatWallStamp + "] ".
std::string LogLineStamp(Millis localWallMs);

}  // namespace vx
