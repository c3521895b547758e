#include "transfer/receive_log.h"

#include "common/platform_files.h"

namespace vx {

bool ReceiveLog::Open(const std::string& path, bool append) {
    CloseQuietly();
    path_ = path;  // the name stays even when opening fails: the error shows it
    file_ = OpenStream(path, append ? "ab" : "wb");
    return file_ != nullptr;
}

void ReceiveLog::Write(uint8_t ch) {
    if (!active_ || !file_) return;
    bool ok = std::fputc(ch, file_) != EOF;
    if (ok && ch == '\r') ok = std::fflush(file_) == 0;
    if (!ok) StopAndClose();
}

void ReceiveLog::CloseQuietly() {
    if (!file_) return;
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace vx
