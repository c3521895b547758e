/*
 * Writes shown characters or raw received bytes to a file. Open leaves the active flag as it was,
 * so logging is switched on separately with SetActive. The raw flag lets either Write or WriteRaw
 * through, not both. A failure in either goes to Failed, which closes the file and posts the
 * error.
 */
#include "transfer/receive_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/codes.h"
#include "common/platform_files.h"
#include "serial/link_state.h"

namespace vx {

bool ReceiveLog::Open(const std::string& path, bool append) {
    CloseQuietly();
    path_ = path;  // the name stays even when opening fails: the error shows it
    reason_.clear();
    lineStart_ = true;
    bool fifo = false;
    const int fd = OpenForWriting(path, append, fifo);
    if (fd >= 0) file_ = OpenStreamOn(fd, append ? "ab" : "wb");
    if (!file_) reason_ = fifo ? kLogFifoReason : std::strerror(errno);
    return file_ != nullptr;
}

void ReceiveLog::Failed() {
    // Read first, since the calls below can overwrite errno.
    reason_ = std::strerror(errno);
    // Where the log stopped: what the file holds now.
    long long size = -1;
    struct stat st {};
    if (::fstat(StreamDescriptor(file_), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<long long>(st.st_size);
    StopAndClose();
    if (!errors_) return;
    // The size is split into 31-bit halves that stay non-negative: 3000000000 gives low 852516352
    // and high 1. An unknown size gives -1 and 0.
    const auto low = static_cast<int32_t>(size < 0 ? -1 : size & 0x7FFFFFFF);
    const auto high = static_cast<int32_t>(size < 0 ? 0 : size >> 31);
    errors_->Post(kErrorLogWrite, low, high);
}

void ReceiveLog::SetTimestamps(bool on, Clock* clock) {
    // WriteStamp uses the clock unchecked, so a null one must keep stamps off.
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
    // A blank line ended by LF alone gets no stamp, while one ended by CR does.
    lineStart_ = ch == '\r' || ch == '\n';
    ok = ok && std::fputc(ch, file_) != EOF;
    // Flushing at each CR limits what a crash can lose to about a line.
    if (ok && ch == '\r') ok = std::fflush(file_) == 0;
    if (!ok) Failed();
}

void ReceiveLog::WriteRaw(std::span<const uint8_t> bytes) {
    if (!TakesRawBytes() || !file_ || bytes.empty()) return;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() && std::fflush(file_) == 0;
    if (!ok) Failed();
}

void ReceiveLog::CloseQuietly() {
    if (!file_) return;
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
}

std::string LogLineStamp(Millis localWallMs) { return "[" + FormatWallStamp(localWallMs) + "] "; }

}  // namespace vx
