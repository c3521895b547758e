/*
 * Keeps the most recent traffic in memory as chunks, each with a direction and a time, and renders
 * them as numbered lines of headings and hex dumps. Append merges or adds chunks and drops the
 * oldest to stay within the byte limit; LineText finds the chunk of a line and formats only that
 * line. Line numbers keep growing and are not reused after a drop or Clear, and version_ rises
 * with each change to the contents or the pause.
 */
#include "serial/byte_monitor.h"

#include <algorithm>
#include <cstdio>

#include "common/host.h"

namespace vx {

void ByteMonitor::Append(TapDirection direction, Millis localWallMs, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    // A chunk larger than the whole limit keeps only its end.
    if (bytes.size() > limit_) {
        // Counted before the span is narrowed, since its size changes on the next line.
        dropped_ += bytes.size() - limit_;
        bytes = bytes.last(limit_);
    }
    // No merging while paused, so lines already on view keep their text. None either when space
    // must be freed, as that could drop the very chunk being extended.
    if (!chunks_.empty() && !paused_ && held_ + bytes.size() <= limit_) {
        Chunk& last = chunks_.back();
        // Measured from the last bytes added, not the chunk's start, so a steady stream stays in
        // one chunk. A negative gap, from a clock set back, starts a new one.
        const Millis gap = localWallMs - last.lastWall;
        if (last.direction == direction && gap >= 0 && gap <= kGroupGapMs) {
            last.bytes.insert(last.bytes.end(), bytes.begin(), bytes.end());
            last.lastWall = localWallMs;
            held_ += bytes.size();
            // Recomputed from the chunk's start because new bytes may only fill up its last dump
            // line and add no line.
            endLine_ = last.firstLine + LinesOf(last.bytes.size());
            ++version_;
            return;
        }
    }
    while (!chunks_.empty() && held_ + bytes.size() > limit_) DropOldest();
    // The loop above ends because bytes is at most limit_ long by now. The new chunk's heading
    // takes the next unused line number.
    chunks_.push_back(
        Chunk{direction, localWallMs, localWallMs, std::vector<uint8_t>(bytes.begin(), bytes.end()), endLine_});
    if (chunks_.size() == 1) firstLine_ = endLine_;
    held_ += bytes.size();
    endLine_ += LinesOf(bytes.size());
    ++version_;
}

// Needs at least one chunk. The reference c dies with pop_front, so everything is read from it
// first.
void ByteMonitor::DropOldest() {
    const Chunk& c = chunks_.front();
    held_ -= c.bytes.size();
    dropped_ += c.bytes.size();
    firstLine_ = c.firstLine + LinesOf(c.bytes.size());
    chunks_.pop_front();
    // Keeps a paused view from ending before the first line still held.
    pausedEnd_ = std::max(pausedEnd_, firstLine_);
}

// Numbering continues from endLine_, so an old line number finds nothing instead of new text. The
// pause and the lost count stay.
void ByteMonitor::Clear() {
    chunks_.clear();
    held_ = 0;
    dropped_ = 0;
    firstLine_ = endLine_;
    pausedEnd_ = endLine_;
    ++version_;
}

void ByteMonitor::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    // Freezes the visible end at the lines present now; Append goes on collecting behind it.
    pausedEnd_ = endLine_;
    ++version_;
}

const ByteMonitor::Chunk* ByteMonitor::ChunkOf(uint64_t line) const {
    if (line < firstLine_ || line >= endLine_) return nullptr;
    // The last chunk whose first line is at or before line.
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), line,
                               [](uint64_t l, const Chunk& c) { return l < c.firstLine; });
    return it == chunks_.begin() ? nullptr : &*std::prev(it);
}

std::string ByteMonitor::LineText(uint64_t line) const {
    const Chunk* c = ChunkOf(line);
    if (!c || line >= EndLine()) return {};
    const uint64_t k = line - c->firstLine;
    if (k == 0) return MonitorHeading(c->direction, c->wall, c->bytes.size());
    const size_t offset = static_cast<size_t>(k - 1) * kBytesPerLine;
    const size_t n = std::min<size_t>(kBytesPerLine, c->bytes.size() - offset);
    return MonitorDumpLine(offset, std::span<const uint8_t>(c->bytes).subspan(offset, n));
}

TapDirection ByteMonitor::LineDirection(uint64_t line) const {
    const Chunk* c = ChunkOf(line);
    return c ? c->direction : TapDirection::Received;
}

std::string ByteMonitor::Text() const {
    std::string text;
    for (uint64_t line = firstLine_; line < EndLine(); ++line) {
        text += LineText(line);
        text += '\n';
    }
    return text;
}

std::string ByteMonitor::Notice() const {
    // The shift turns bytes into whole MiB: 8388608 becomes 8.
    std::string notice = GroupedCount(held_) + " bytes held (" + GroupedCount(limit_ >> 20) + " MiB at most)";
    if (dropped_ != 0) notice += "; " + GroupedCount(dropped_) + " older bytes dropped";
    if (lost_ != 0) notice += "; " + GroupedCount(lost_) + " bytes lost: the monitor fell behind";
    if (paused_) notice += "; paused";
    return notice;
}

std::string MonitorHeading(TapDirection direction, Millis localWallMs, size_t bytes) {
    const char* way = "  rx  ";
    if (direction == TapDirection::Sent) way = "  tx  ";
    if (direction == TapDirection::TelnetReceived) way = "  rx telnet  ";
    if (direction == TapDirection::TelnetSent) way = "  tx telnet  ";
    return FormatWallTime(localWallMs) + way + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string MonitorDumpLine(size_t offset, std::span<const uint8_t> bytes) {
    static const char kHex[] = "0123456789abcdef";
    char head[16];
    // Four hex digits at least; from offset 65536 on there are five and the columns move right by
    // one.
    std::snprintf(head, sizeof head, "  %04zx  ", offset);
    std::string line = head;
    for (int i = 0; i < ByteMonitor::kBytesPerLine; ++i) {
        if (i == ByteMonitor::kBytesPerLine / 2) line += ' ';
        if (static_cast<size_t>(i) < bytes.size()) {
            line += kHex[bytes[static_cast<size_t>(i)] >> 4];
            line += kHex[bytes[static_cast<size_t>(i)] & 15];
            line += ' ';
        } else {
            // Pads a short last line so that its text column lines up with the others.
            line += "   ";
        }
    }
    line += ' ';
    for (const uint8_t b : bytes) line += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
    return line;
}

FileDialogSpec MonitorSaveDialog() {
    return {"Save byte monitor as", "text files (*.txt)|*.txt|all files|*.*", "txt", true};
}

std::string MonitorSaveError(std::string_view path) {
    return "\r      Failed to write the byte monitor file:      \r      " + std::string(path) + "      \r";
}

std::string GroupedCount(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // 1234567 gets commas where 6 and 3 digits remain, giving 1,234,567. The test for i != 0
        // keeps 123 from starting with one.
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace vx
