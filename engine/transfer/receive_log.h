#pragma once
// The receive log: a plain file of the characters shown on the screen.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vx {

class ReceiveLog {
public:
    ReceiveLog() = default;
    ReceiveLog(const ReceiveLog&) = delete;
    ReceiveLog& operator=(const ReceiveLog&) = delete;
    ~ReceiveLog() { CloseQuietly(); }

    bool LogActive() const { return active_; }
    bool HasFile() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Opens path for writing (truncating) or appending; false when it fails.
    // Path() is the given name either way.
    bool Open(const std::string& path, bool append);
    // Turns logging on or off without touching the file.
    void SetActive(bool on) { active_ = on && file_ != nullptr; }

    // One shown character; flushes after CR. A failing write or flush turns
    // logging off and closes the file.
    void Write(uint8_t ch);

    // Logging off, then flush and close, ignoring failures.
    void StopAndClose() {
        active_ = false;
        CloseQuietly();
    }

private:
    void CloseQuietly();

    std::FILE* file_ = nullptr;
    std::string path_;
    bool active_ = false;
};

}  // namespace vx
