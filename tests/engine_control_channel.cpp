// The control channel's local socket on this system (a Unix socket here, a
// named pipe in the Windows build under Wine): a client connects, bytes go
// both ways without waiting, the window's end sees the client leave, and a
// listed channel is the one listening.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "control/local_channel.h"

namespace vx::test {
namespace {

// Accepts the next client, waiting a little for it to arrive.
std::unique_ptr<LocalConnection> AcceptSoon(LocalListener& listener) {
    for (int i = 0; i < 200; ++i) {
        std::string refused;
        if (auto c = listener.Accept(refused)) return c;
        EXPECT_TRUE(refused.empty()) << refused;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

std::string ReadSoon(LocalConnection& c, size_t want) {
    std::string got;
    char buffer[4096];
    for (int i = 0; i < 400 && got.size() < want; ++i) {
        const long n = c.Read(buffer, sizeof buffer);
        if (n < 0) break;
        if (n == 0) c.WaitReadable(5);
        else got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

TEST(ControlChannel, BytesBothWaysAndTheEndSeen) {
    std::string error;
    auto listener = ListenLocal(error);
    ASSERT_TRUE(listener) << error;
    const auto listed = ListChannels();
    EXPECT_NE(std::find(listed.begin(), listed.end(), listener->Address()), listed.end()) << listener->Address();
    std::string refused;
    EXPECT_EQ(listener->Accept(refused), nullptr);  // nobody yet, and no wait

    auto client = ConnectLocal(listener->Address(), error);
    ASSERT_TRUE(client) << error;
    auto server = AcceptSoon(*listener);
    ASSERT_TRUE(server);
    char none[8];
    EXPECT_EQ(server->Read(none, sizeof none), 0);  // nothing written yet: no wait either

    const std::string request = "{\"cmd\":\"status\"}\n";
    ASSERT_EQ(client->Write(request.data(), request.size()), static_cast<long>(request.size()));
    EXPECT_EQ(ReadSoon(*server, request.size()), request);
    const std::string reply = "{\"ok\":true}\n";
    ASSERT_EQ(server->Write(reply.data(), reply.size()), static_cast<long>(reply.size()));
    EXPECT_TRUE(client->WaitReadable(2000));
    EXPECT_EQ(ReadSoon(*client, reply.size()), reply);

    // A second client at the same time.
    auto second = ConnectLocal(listener->Address(), error);
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(AcceptSoon(*listener));

    client.reset();
    long n = 0;
    for (int i = 0; i < 400 && n == 0; ++i) {
        n = server->Read(none, sizeof none);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(n, -1);  // the client went away
    const std::string address = listener->Address();
    listener.reset();
    EXPECT_FALSE(ConnectLocal(address, error));
}

}  // namespace
}  // namespace vx::test
