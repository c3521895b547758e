#include "transfer/receive_log.h"

#include "common/platform_files.h"

namespace vx {

bool ReceiveLog::Open(const std::string& path, bool append) {
    CloseQuietly();
    path_ = path;  // the name stays even when opening fails: the error shows it
    file_ = OpenStream(path, append ? "ab" : "wb");
    lineStart_ = true;
    return file_ != nullptr;
}

void ReceiveLog::SetTimestamps(bool on, Clock* clock) {
    timestamps_ = on && clock != nullptr;
    clock_ = clock;
}

bool ReceiveLog::WriteStamp() {
    const std::string stamp = LogLineStamp(clock_->LocalWallNow());
    return std::fwrite(stamp.data(), 1, stamp.size(), file_) == stamp.size();
}

void ReceiveLog::Write(uint8_t ch) {
    if (!TakesShownText() || !file_) return;
    bool ok = true;
    // An LF right after a CR ends the same line, so it gets no stamp.
    if (timestamps_ && lineStart_ && ch != '\n') ok = WriteStamp();
    lineStart_ = ch == '\r' || ch == '\n';
    ok = ok && std::fputc(ch, file_) != EOF;
    if (ok && ch == '\r') ok = std::fflush(file_) == 0;
    if (!ok) StopAndClose();
}

void ReceiveLog::WriteRaw(std::span<const uint8_t> bytes) {
    if (!TakesRawBytes() || !file_ || bytes.empty()) return;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() && std::fflush(file_) == 0;
    if (!ok) StopAndClose();
}

void ReceiveLog::CloseQuietly() {
    if (!file_) return;
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
}

std::string LogLineStamp(Millis localWallMs) { return "[" + FormatWallStamp(localWallMs) + "] "; }

}  // namespace vx
