// XMODEM send (the device receives a program) against a scripted device:
// the handshake, the blocks and their numbers, NAK-ed blocks, time-outs,
// file problems and Ctrl+C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_xmodem_device.h"
#include "support/transfer_host.h"
#include "transfer/prepare_text.h"
#include "transfer/transfer_timer.h"
#include "transfer/xmodem_block.h"

namespace vx::test {
namespace {

class XmodemSendTest : public TransferTest {
protected:
    // The pump's hand-over after "XMODEM RECEIVE\r\n".
    void Request() {
        term.pump.Transfers.Announce(TransferKind::Send);
    }
    void Run(ReceivingDevice& device, Millis limit = 600000) {
        for (Millis t = 0; t < limit && timer.xmodem.Due(); t += timer.Interval()) {
            timer.TransferTick();
            device.Poll();
            if (!timer.xmodem.Due()) break;
            clock.Advance(timer.Interval());
        }
    }
    // A program file whose prepared text has exactly n bytes.
    std::string ProgramOf(size_t n) {
        std::string text;
        for (int line = 10; text.size() + 20 <= n; line += 10) {
            std::string l = std::to_string(line) + " PRINT " + std::to_string(line * 3);
            l.resize(19, 'x');
            text += l + "\r\n";
        }
        text += std::string(n - PrepareText(text, false, false).size() - 1, 'y') + "\n";
        EXPECT_EQ(PrepareText(text, false, false).size(), n);
        return text;
    }
    void ChooseFile(const std::string& contents) { host.openAnswer = WriteFile("prog.bas", contents); }
    std::string ProgressShown() {
        std::string s;
        for (int r = 1; r <= 24; ++r) s += std::string(term.text.GridRow(r));
        return s;
    }

    TransferTimer timer{term};
};

TEST_F(XmodemSendTest, SendsThreeNumberedBlocksThenEot) {
    const std::string file = ProgramOf(300);
    ChooseFile(file);
    ReceivingDevice device(term.rings);
    DeviceSends("stray bytes");  // dropped before the CAN
    Request();
    std::vector<std::string> counts;
    for (int i = 0; i < 1000 && timer.xmodem.Due(); ++i) {
        timer.TransferTick();
        const std::string row(term.text.GridRow(1));
        if (counts.empty() || counts.back() != row.substr(0, 10)) counts.push_back(row.substr(0, 10));
        device.Poll();
        clock.Advance(timer.Interval());
    }

    EXPECT_EQ(device.fromTerminal.substr(0, 1), Bytes({kCan}));
    EXPECT_EQ(device.commandLine, "XMODEM RECEIVE\r");
    const std::string prepared = PrepareText(file, false, true);
    ASSERT_EQ(prepared.size(), 384u);
    ASSERT_EQ(device.blocks.size(), 3u);
    for (uint8_t n = 1; n <= 3; ++n) EXPECT_EQ(device.blocks[n - 1], DeviceBlock(n, prepared.substr((n - 1) * 128, 128)));
    EXPECT_EQ(device.accepted.substr(300), std::string(84, '\0'));
    EXPECT_EQ(device.end, kEot);
    EXPECT_EQ(counts, (std::vector<std::string>{std::string(10, ' '), "  384     ", "  256     ", "  128     ",
                                                "  wait... "}));
    ASSERT_EQ(host.openDialogs.size(), 1u);
    EXPECT_EQ(host.openDialogs[0].title, "XModem LOAD");
    EXPECT_EQ(host.openDialogs[0].filter, "Basic Files (*.BAS)|*.bas|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(host.openDialogs[0].defaultExt, "bas");
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Send));
    EXPECT_FALSE(term.pump.Transfers.Pending());
}

TEST_F(XmodemSendTest, ExactBlockNeedsNoPaddingAndLongFilesWrapTheNumber) {
    {
        ChooseFile(ProgramOf(128));
        ReceivingDevice device(term.rings);
        Request();
        Run(device);
        ASSERT_EQ(device.blocks.size(), 1u);
        EXPECT_EQ(device.accepted.find('\0'), std::string::npos);
    }
    {
        ChooseFile(ProgramOf(40 * 1024));
        ReceivingDevice device(term.rings);
        Request();
        Run(device);
        ASSERT_EQ(device.blocks.size(), 320u);
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[254][1]), 255);
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[255][1]), 0);
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[255][2]), 255);
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[256][1]), 1);
        EXPECT_EQ(device.accepted, PrepareText(ReadFile(PathOf("prog.bas")), false, true));
        EXPECT_EQ(device.end, kEot);
    }
}

TEST_F(XmodemSendTest, NakedBlockIsSentAgain) {
    ChooseFile(ProgramOf(300));
    ReceivingDevice device(term.rings);
    device.answer = [](size_t index, int attempt) { return index == 1 && attempt <= 2 ? kNak : kAck; };
    Request();
    Run(device);
    ASSERT_EQ(device.blocks.size(), 5u);
    EXPECT_EQ(device.blocks[1], device.blocks[2]);
    EXPECT_EQ(device.blocks[1], device.blocks[3]);
    EXPECT_EQ(device.accepted, PrepareText(ReadFile(PathOf("prog.bas")), false, true));
    EXPECT_EQ(device.end, kEot);
}

TEST_F(XmodemSendTest, GivesUpAfterTenTriesOfOneBlock) {
    ChooseFile(ProgramOf(300));
    ReceivingDevice device(term.rings);
    device.answer = [](size_t index, int) { return index == 0 ? kNak : kAck; };
    Request();
    Run(device);
    EXPECT_EQ(device.blocks.size(), 10u);
    EXPECT_EQ(device.end, 0);  // neither EOT nor CAN
    EXPECT_NE(ProgressShown().find("  wait..."), std::string::npos);
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Send));
}

TEST_F(XmodemSendTest, SilentDeviceEndsTheSend) {
    struct Case {
        const char* what;
        bool answerCan, answerCommand;
        size_t silentAfterBlocks;
        bool dialogShown;
        size_t blocks;
    };
    for (const Case& c : {Case{"no ACK to the CAN", false, true, 99, false, 0},
                          Case{"no NAK to the command", true, false, 99, true, 0},
                          Case{"no ACK to block 2", true, true, 1, true, 2}}) {
        SCOPED_TRACE(c.what);
        host.openDialogs.clear();
        ChooseFile(ProgramOf(300));
        ReceivingDevice device(term.rings);
        device.answerCan = c.answerCan;
        device.answerCommand = c.answerCommand;
        device.answer = [&](size_t index, int) { return index >= c.silentAfterBlocks ? char(0) : kAck; };
        Request();
        const Millis start = clock.Now();
        Run(device);
        EXPECT_FALSE(timer.xmodem.Due());
        EXPECT_EQ(host.openDialogs.size(), c.dialogShown ? 1u : 0u);
        EXPECT_EQ(device.blocks.size(), c.blocks);
        EXPECT_EQ(device.end, 0);
        EXPECT_LT(clock.Now() - start, 3000 * 2 + 200);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(XmodemSendTest, NothingFollowsTheCanWithoutAFile) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::vector<std::string> messages;
    };
    const std::string missing = PathOf("missing.bas");
    for (const Case& c : {Case{"dialog cancelled", std::nullopt, {}},
                          Case{"unreadable", missing, {"\r      Exception reading from file " + missing + "      \r"}},
                          Case{"nothing left after preparation", WriteFile("empty.bas", ""), {}}}) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        host.openAnswer = c.file;
        ReceivingDevice device(term.rings);
        Request();
        Run(device);
        EXPECT_EQ(device.fromTerminal, Bytes({kCan}));
        EXPECT_EQ(host.messages, c.messages);
        EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Send));
    }
}

TEST_F(XmodemSendTest, CtrlCSendsCanInsteadOfTheNextBlock) {
    ChooseFile(ProgramOf(300));
    ReceivingDevice device(term.rings);
    device.answer = [&](size_t index, int) {
        if (index == 0) term.pump.Transfers.Cancel();  // typed while block 1 was on the way
        return kAck;
    };
    term.pump.Transfers.Cancel();  // an earlier Ctrl+C is forgotten when the transfer starts
    Request();
    Run(device);
    EXPECT_EQ(device.blocks.size(), 1u);
    EXPECT_EQ(device.end, kCan);
}

TEST_F(XmodemSendTest, TicksNeverWaitAndBothRequestsRunSendFirst) {
    ChooseFile(ProgramOf(200));
    host.saveAnswer = PathOf("back.bas");
    ReceivingDevice device(term.rings);
    Request();
    term.pump.Transfers.Announce(TransferKind::Receive);
    // While the device says nothing, a tick returns without waiting.
    for (int i = 0; i < 20; ++i) {
        const Millis before = clock.Now();
        timer.TransferTick();
        EXPECT_EQ(clock.Now(), before);
        clock.Advance(5);
    }
    Run(device);
    EXPECT_EQ(device.end, kEot);
    EXPECT_TRUE(device.fromTerminal.ends_with(Bytes({kEot, kNak})));  // then the receive asked for a block
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Send));
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Receive));
}

TEST_F(XmodemSendTest, RequestDuringAPasteTakesTheTick) {
    host.clipboard = "10 PRINT 1\r\n";
    timer.paste.PasteFromClipboard();
    timer.TransferTick();
    EXPECT_EQ(Sent(), "1");
    Request();
    timer.TransferTick();
    EXPECT_EQ(Sent(), Bytes({kCan}));
    EXPECT_EQ(timer.Interval(), XmodemEngine::kStepIntervalMs);
    EXPECT_EQ(term.paste.PastePos, 2);
}

TEST(XmodemBlock, BuildAndCheck) {
    std::string data(128, 'A');
    const auto block = xmodem::BuildBlock(0, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    EXPECT_EQ(std::string(block.begin(), block.end()), DeviceBlock(0, data));
    EXPECT_EQ(xmodem::CheckBlock(block), xmodem::BlockCheck::Good);
    auto bad = block;
    bad[0] = 2;
    EXPECT_EQ(xmodem::CheckBlock(bad), xmodem::BlockCheck::BadHeader);
    bad = block;
    bad[2] = 254;
    EXPECT_EQ(xmodem::CheckBlock(bad), xmodem::BlockCheck::BadNumber);
    bad = block;
    bad[50] = 'B';
    EXPECT_EQ(xmodem::CheckBlock(bad), xmodem::BlockCheck::BadChecksum);
}

}  // namespace
}  // namespace vx::test
