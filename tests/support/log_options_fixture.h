#pragma once
// A session whose receive log the tests start and feed, on a manual clock
// at a fixed wall time.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "serial/offline_port.h"
#include "session/session.h"
#include "support/transfer_host.h"

namespace vx::test {

// 2026-12-21 14:03:07.123, local wall time.
inline constexpr Millis kWall = 1797861787123;

class LogOptionsTest : public TransferTest {
protected:
    LogOptionsTest() { clock.SetWall(kWall); }
    void Receive(std::string_view s) {
        session.Bytes().Receive({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
        session.Bytes().DrainAll();
    }
    std::string StartLog(const std::string& name) {
        host2.saveAnswer = PathOf(name);
        session.Log().ToFile();
        return PathOf(name);
    }

    TransferHost host2;
    OfflinePort port;
    Session session{clock, host2, port};
};

}  // namespace vx::test
