#pragma once
// A port layer with no device behind it: every call fails as a missing
// device would. A session that moves its bytes itself (the replay tool,
// tests) uses it, so nothing there can reach a real port.
#include <cerrno>
#include <cstring>

#include "serial/serial_port.h"

namespace vx {

class OfflinePort final : public SerialPort {
public:
    int Open(const std::string&) override { return ENODEV; }
    int SetupQueues(int32_t, int32_t) override { return ENODEV; }
    int BuildLineSettings(std::string_view, LineSettings&) override { return ENODEV; }
    int ApplyLineSettings(const LineSettings&) override { return ENODEV; }
    int SetTimeouts() override { return ENODEV; }
    int QueuedCount(int32_t& count) override {
        count = 0;
        return ENODEV;
    }
    int Read(uint8_t*, int32_t, int32_t& got) override {
        got = 0;
        return ENODEV;
    }
    int Write(const uint8_t*, int32_t) override { return ENODEV; }
    void Close() override {}
    std::string MessageText(int error) const override { return std::strerror(error); }

    bool SetBreak(bool) override { return false; }
    bool SetDtr(bool) override { return false; }
    bool SetRts(bool) override { return false; }
    bool ReadModemLines(ModemLines&) override { return false; }
};

}  // namespace vx
