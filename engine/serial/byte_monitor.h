#pragma once
// ByteMonitor: what the byte monitor window shows. Every chunk the port
// read or wrote, in arrival order, with its direction and wall-clock time,
// laid out as a hex dump: a heading line per chunk, then 16 bytes a line
// (chunks in one direction that follow each other within kGroupGapMs share
// one heading, so a board that sends a byte at a time reads as its text)
// with their printable characters. At most a fixed number of bytes is kept;
// the oldest chunks go first, and the count of what went is kept for the
// notice the window shows.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "serial/byte_tap.h"

namespace vx {

class ByteMonitor {
public:
    static constexpr size_t kDefaultLimitBytes = size_t{4} << 20;
    static constexpr int kBytesPerLine = 16;
    // A chunk this soon after the last one in the same direction joins it.
    static constexpr Millis kGroupGapMs = 5;

    explicit ByteMonitor(size_t limitBytes = kDefaultLimitBytes) : limit_(limitBytes) {}

    // A chunk as it was read or written; localWallMs is its LocalWallNow
    // time. It joins the last chunk when that went the same way at most
    // kGroupGapMs before (not while paused: the shown dump stays as it was).
    void Append(TapDirection direction, Millis localWallMs, std::span<const uint8_t> bytes);
    // Forgets every chunk and every count.
    void Clear();
    // The tap's count of bytes it had no room for (it only grows between
    // clears of the tap).
    void SetLost(uint64_t bytes) { lost_ = bytes; }

    // Paused, the dump shown stops where it was; chunks are still kept.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }

    size_t HeldBytes() const { return held_; }
    size_t ChunkCount() const { return chunks_.size(); }
    uint64_t DroppedBytes() const { return dropped_; }
    uint64_t LostBytes() const { return lost_; }
    // Changes whenever what is shown may have changed.
    uint64_t Version() const { return version_; }

    // The dump's lines, numbered from the first line ever made, so a line
    // keeps its number while older ones are dropped: [FirstLine, EndLine).
    uint64_t FirstLine() const { return firstLine_; }
    uint64_t EndLine() const { return paused_ ? pausedEnd_ : endLine_; }
    std::string LineText(uint64_t line) const;
    // Whose bytes a line shows (Received for a line not held).
    TapDirection LineDirection(uint64_t line) const;
    // Every shown line, each ended by '\n': what copy and save take.
    std::string Text() const;
    // The line the window shows above the dump: what is kept, what was
    // dropped or lost, and whether the view is paused.
    std::string Notice() const;

private:
    struct Chunk {
        TapDirection direction;
        Millis wall;  // of its first bytes; the heading's time
        Millis lastWall;
        std::vector<uint8_t> bytes;
        uint64_t firstLine;
    };
    static uint64_t LinesOf(size_t bytes) { return 1 + (bytes + kBytesPerLine - 1) / kBytesPerLine; }
    const Chunk* ChunkOf(uint64_t line) const;
    void DropOldest();

    size_t limit_;
    std::deque<Chunk> chunks_;
    size_t held_ = 0;
    uint64_t dropped_ = 0;
    uint64_t lost_ = 0;
    uint64_t firstLine_ = 0;
    uint64_t endLine_ = 0;
    uint64_t pausedEnd_ = 0;
    bool paused_ = false;
    uint64_t version_ = 0;
};

// The heading of a chunk: "14:03:07.123  rx  5 bytes".
std::string MonitorHeading(TapDirection direction, Millis localWallMs, size_t bytes);
// One dump line of up to 16 bytes at offset within their chunk:
// "  0000  1b 5b 32 4a 48 ... 00  .[2JH...".
std::string MonitorDumpLine(size_t offset, std::span<const uint8_t> bytes);
// The save dialog of "save…", and the message when writing fails.
struct FileDialogSpec;
FileDialogSpec MonitorSaveDialog();
std::string MonitorSaveError(std::string_view path);

// "1,234,567": counts in the notice.
std::string GroupedCount(uint64_t n);

}  // namespace vx
