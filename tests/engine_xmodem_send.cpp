// XMODEM send (the device receives a program) against a scripted device:
// the handshake, the blocks and their numbers, NAK-ed blocks, time-outs,
// file problems and Ctrl+C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/component_parts.h"
#include "support/engine_keys_support.h"
#include "support/engine_xmodem_device.h"
#include "support/transfer_host.h"
#include "transfer/prepare_text.h"
#include "transfer/transfer_timer.h"
#include "transfer/xmodem_link.h"
#include "transfer/xmodem_block.h"

namespace vx::test {
namespace {

class XmodemSendTest : public TransferTest {
protected:
    // The pump's hand-over after "XMODEM RECEIVE\r\n".
    void Request() { term.pump.Transfers.Announce(TransferKind::Send); }
    void Run(ReceivingDevice& device, Millis limit = 600000) {
        for (Millis t = 0; t < limit && timer.Due(); t += timer.Interval()) {
            timer.TransferTick();
            device.Poll();
            if (!timer.Due()) break;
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

    TransferTimer timer{PasteParts(term), TransferTimerParts(term)};
};

TEST_F(XmodemSendTest, SendsThreeNumberedBlocksThenEot) {
    const std::string file = ProgramOf(300);
    ChooseFile(file);
    ReceivingDevice device(term.rings);
    DeviceSends("stray bytes");  // dropped before the CAN
    Request();
    std::vector<std::string> counts;
    for (int i = 0; i < 1000 && timer.Due(); ++i) {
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
    for (uint8_t n = 1; n <= 3; ++n)
        EXPECT_EQ(device.blocks[n - 1], DeviceBlock(n, prepared.substr((n - 1) * 128, 128)));
    EXPECT_EQ(device.accepted.substr(300), std::string(84, '\0'));
    EXPECT_EQ(device.end, kEot);
    EXPECT_EQ(counts, (std::vector<std::string>{std::string(10, ' '), "  384     ", "  256     ", "  128     ",
                                                "  wait... ", "  done    "}));
    EXPECT_EQ(device.eots, 1);
    EXPECT_TRUE(host.messages.empty());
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
        // 40 * 1024 bytes make 320 blocks, enough to pass 255. The number is one byte, so the
        // block at index 255, the 256th, carries 0 and the next one carries 1; numbering starts at
        // 1 but wraps to 0.
        ChooseFile(ProgramOf(40 * 1024));
        ReceivingDevice device(term.rings);
        Request();
        Run(device);
        ASSERT_EQ(device.blocks.size(), 320u);
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[254][1]), 255);
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[255][1]), 0);
        // The third byte is the complement of the number, so number 0 goes with 255.
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[255][2]), 255);
        EXPECT_EQ(static_cast<uint8_t>(device.blocks[256][1]), 1);
        EXPECT_EQ(device.accepted, PrepareText(ReadFile(PathOf("prog.bas")), false, true));
        EXPECT_EQ(device.end, kEot);
    }
}

TEST_F(XmodemSendTest, NakedBlockIsSentAgain) {
    ChooseFile(ProgramOf(300));
    ReceivingDevice device(term.rings);
    // Attempts count from 1. Block 2 is refused twice and taken the third time, which puts 1 + 3 +
    // 1 = 5 blocks on the line.
    device.answer = [](size_t index, int attempt) { return index == 1 && attempt <= 2 ? kNak : kAck; };
    Request();
    Run(device);
    ASSERT_EQ(device.blocks.size(), 5u);
    EXPECT_EQ(device.blocks[1], device.blocks[2]);
    EXPECT_EQ(device.blocks[1], device.blocks[3]);
    // The refused copies must leave no trace in what the device keeps.
    EXPECT_EQ(device.accepted, PrepareText(ReadFile(PathOf("prog.bas")), false, true));
    EXPECT_EQ(device.end, kEot);
}

// A lost answer costs a resend after the time-out, a lost block a NAK and a
// resend; the device gets the program whole and the send ends "done".
TEST_F(XmodemSendTest, LostAnswersAreSentAgain) {
    struct Case {
        const char* what;
        std::function<bool(size_t)> lose;  // the device's answers the line loses
        size_t blocks;                     // blocks on the line, resends included
        std::string end;                   // what the screen says at the end
        Millis waited;                     // the time-outs it cost
    };
    // Answers: 0 = ACK of the CAN, 1 = NAK of the command, 2.. = blocks 1..3, 5 = EOT's ACK.
    // A lost ACK of the EOT is a quiet line that no NAK breaks: the device has it.
    for (const Case& c :
         {Case{"ACK of block 2", [](size_t n) { return n == 3; }, 4, "  done  ", 3000},
          Case{"ACK of block 2, twice", [](size_t n) { return n == 3 || n == 4; }, 5, "  done  ", 6000},
          Case{"ACK of the EOT", [](size_t n) { return n == 5; }, 3, "  done (no ACK) ", XmodemLink::kEotQuietMs}}) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        ChooseFile(ProgramOf(300));
        ReceivingDevice device(term.rings);
        device.loseAnswer = c.lose;
        Request();
        const Millis start = clock.Now();
        Run(device);
        EXPECT_EQ(device.blocks.size(), c.blocks);
        EXPECT_EQ(device.accepted, PrepareText(ReadFile(PathOf("prog.bas")), false, true));
        EXPECT_EQ(device.eots, 1);
        EXPECT_EQ(device.afterEnd, "");
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(ProgressShown().substr(0, c.end.size()), c.end);
        EXPECT_GE(clock.Now() - start, c.waited);
        EXPECT_LT(clock.Now() - start, c.waited + 200);
    }
}

// Every way a send can fail ends it with a message that says where and why,
// and tells a device that is still listening to stop (CAN CAN).
TEST_F(XmodemSendTest, GivingUpSaysWhy) {
    struct Case {
        const char* what;
        bool answerCan, answerCommand;
        std::function<char(size_t index, int attempt)> answer;
        std::function<char(int)> answerEot;
        std::string message;
        size_t blocks;
        std::string tail;  // the last bytes the terminal sent
        Millis took;       // about
    };
    const auto ack = [](size_t, int) { return kAck; };
    const auto eotAck = [](int) { return kAck; };
    const Case cases[] = {
        {"no ACK to the CAN", false, true, ack, eotAck,
         "XMODEM send stopped before block 1: no answer from the device.", 0, Bytes({kCan}), 3000},
        {"no NAK to the command", true, false, ack, eotAck,
         "XMODEM send stopped before block 1: no answer from the device.", 0, "\r" + Bytes({kCan, kCan}), 30000},
        {"no ACK to block 2", true, true, [](size_t i, int) { return i == 1 ? char(0) : kAck; }, eotAck,
         "XMODEM send stopped at block 2: no answer from the device.", 11, Bytes({kCan, kCan}), 30000},
        {"NAK to every try of block 1", true, true, [](size_t, int) { return kNak; }, eotAck,
         "XMODEM send stopped at block 1: too many errors; it sent 10 NAK.", 10, Bytes({kCan, kCan}), 0},
        {"noise, never an ACK, for block 3", true, true, [](size_t i, int) { return i == 2 ? '?' : kAck; }, eotAck,
         "XMODEM send stopped at block 3: too many errors; it sent 10 other bytes: \"??????????\".", 12,
         Bytes({kCan, kCan}), 30000},
        {"CAN CAN for block 2", true, true,
         [&](size_t i, int) {
             if (i == 1) term.rings.RxPut(kCan);
             return i == 1 ? kCan : kAck;
         },
         eotAck, "XMODEM send stopped at block 2: cancelled by the device.", 2, "", 0},
        {"EOT NAKed every time", true, true, ack, [](int) { return kNak; },
         "XMODEM send stopped at the end of the file: too many errors; it sent 10 NAK.", 3,
         std::string(10, kEot) + Bytes({kCan, kCan}), 0},
        {"the CAN answered with text", true, true, ack, eotAck,
         "XMODEM send stopped before block 1: the device did not ask for the file (NAK or C); it sent 15 other "
         "bytes: \"?SYNTAX ERROR\\r\\n\".",
         0, Bytes({kCan}), 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        ChooseFile(ProgramOf(300));
        ReceivingDevice device(term.rings);
        device.answerCan = c.answerCan;
        if (std::string_view(c.what) == "the CAN answered with text") device.canReply = "?SYNTAX ERROR\r\n";
        device.answerCommand = c.answerCommand;
        device.answer = c.answer;
        device.answerEot = c.answerEot;
        Request();
        const Millis start = clock.Now();
        Run(device);
        EXPECT_FALSE(timer.Due());
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(device.blocks.size(), c.blocks);
        EXPECT_TRUE(device.fromTerminal.ends_with(c.tail)) << ::testing::PrintToString(device.fromTerminal);
        if (c.tail.empty()) {
            EXPECT_EQ(device.fromTerminal.back(), device.blocks.back().back());
        }
        EXPECT_GE(clock.Now() - start, c.took);
        EXPECT_LT(clock.Now() - start, c.took + 200);
        EXPECT_EQ(ProgressShown(), std::string(80 * 24, ' '));  // the count is erased
        EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Send));
    }
}

// The time-outs are measured on the clock: stepped every millisecond or
// every 40, the block goes again 3 s after it went, and the send gives up
// after ten tries.
TEST_F(XmodemSendTest, TimeOutsFollowTheClockNotTheSteps) {
    for (Millis step : {1, 5, 20, 40}) {
        SCOPED_TRACE(step);
        ChooseFile(ProgramOf(100));
        ReceivingDevice device(term.rings);
        device.answer = [](size_t, int) { return char(0); };
        std::vector<Millis> sentAt;
        Request();
        const Millis start = clock.Now();
        while (timer.Due() && clock.Now() - start < 60000) {
            timer.TransferTick();
            const size_t before = device.blocks.size();
            device.Poll();
            if (device.blocks.size() > before) sentAt.push_back(clock.Now());
            clock.Advance(step);
        }
        ASSERT_EQ(sentAt.size(), 10u);
        for (size_t i = 1; i < sentAt.size(); ++i) {
            EXPECT_GT(sentAt[i] - sentAt[i - 1], XmodemLink::kReplyTimeoutMs);
            EXPECT_LE(sentAt[i] - sentAt[i - 1], XmodemLink::kReplyTimeoutMs + step);
        }
        EXPECT_FALSE(timer.Due());
        host.messages.clear();
    }
}

// The CAN goes out before the outcome of the file choice matters, so it is on the line in each
// case. What is checked is that no command line follows it, which would leave the device waiting
// for blocks.
TEST_F(XmodemSendTest, NothingFollowsTheCanWithoutAFile) {
    struct Case {
        const char* what;
        // No value stands for a dialog closed without a choice.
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
        // Compares the whole stream, so a closing CAN CAN would fail here too: the device was
        // never put into receive mode.
        EXPECT_EQ(device.fromTerminal, Bytes({kCan}));
        EXPECT_EQ(host.messages, c.messages);
        EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Send));
    }
}

// The cancel arrives together with a good ACK for block 1. It takes effect at the block boundary:
// block 2 is replaced by a CAN, and no message is shown because the user asked for the stop.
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
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(XmodemSendTest, CtrlCDuringAnUnansweredBlockSendsCanInsteadOfTheResend) {
    ChooseFile(ProgramOf(300));
    ReceivingDevice device(term.rings);
    device.answer = [&](size_t, int) {
        term.pump.Transfers.Cancel();
        return char(0);
    };
    Request();
    const Millis start = clock.Now();
    Run(device);
    EXPECT_EQ(device.blocks.size(), 1u);
    EXPECT_EQ(device.end, kCan);
    EXPECT_LT(clock.Now() - start, XmodemLink::kReplyTimeoutMs + 200);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(XmodemSendTest, TicksNeverWaitAndBothRequestsRunSendFirst) {
    ChooseFile(ProgramOf(200));
    host.saveAnswer = PathOf("back.bas");
    ReceivingDevice device(term.rings);
    Request();
    term.pump.Transfers.Announce(TransferKind::Receive);
    // While the device says nothing, a tick returns without waiting.
    for (int i = 0; i < 20; ++i) {
        // The clock is simulated and moves only when told to, so a tick that waited on it would
        // show a changed time.
        const Millis before = clock.Now();
        timer.TransferTick();
        EXPECT_EQ(clock.Now(), before);
        clock.Advance(5);
    }
    // One call covers both transfers, because the timer stays due while the announced receive is
    // still pending. The device does not act as a sender, so the receive ends by giving up.
    Run(device);
    EXPECT_EQ(device.end, kEot);
    // Then the receive asked for a block, and asked again until it gave up.
    EXPECT_EQ(device.fromTerminal.substr(device.fromTerminal.find(kEot), 3), Bytes({kEot, kNak, kNak}));
    EXPECT_EQ(host.messages, std::vector<std::string>{
                                 "XMODEM receive stopped at block 1: no answer from the device. Nothing was saved."});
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
    EXPECT_EQ(timer.Interval(), TransferTimer::kStepIntervalMs);
    EXPECT_EQ(term.paste.PastePos, 2);
}

// The device's first answer to the command line picks the block kind.
TEST_F(XmodemSendTest, CrcBlocksWhenTheDeviceAsksWithC) {
    struct Case {
        char ask;
        // Three header bytes and 128 data bytes, plus one checksum byte (132) or two CRC bytes
        // (133).
        size_t frameSize;
        const char* note;
    };
    for (const Case& c : {Case{kNak, 132, "XMODEM (checksum): sent 384 bytes in 3 blocks"},
                          Case{'C', 133, "XMODEM (CRC): sent 384 bytes in 3 blocks"}}) {
        SCOPED_TRACE(c.note);
        ChooseFile(ProgramOf(300));
        ReceivingDevice device(term.rings);
        device.askWith = c.ask;
        Request();
        Run(device);
        ASSERT_EQ(device.blocks.size(), 3u);
        const std::string prepared = PrepareText(ReadFile(*host.openAnswer), false, true);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(device.blocks[i],
                      DeviceBlock(static_cast<uint8_t>(i + 1), prepared.substr(i * 128, 128), c.ask == 'C'));
            EXPECT_EQ(device.blocks[i].size(), c.frameSize);
        }
        EXPECT_EQ(device.accepted, prepared);
        EXPECT_EQ(device.end, kEot);
        // The note counts the padded bytes, 384 for a program of 300.
        EXPECT_EQ(term.note.Text(), c.note);
        EXPECT_TRUE(host.messages.empty());
    }
}

// A board that echoes the command line sends the C of "RECEIVE" before it
// asks: only a C with quiet after it asks for CRC blocks.
TEST_F(XmodemSendTest, TheEchoedCommandLineIsNoRequestForCrc) {
    for (char ask : {kNak, 'C'}) {
        SCOPED_TRACE(ask == 'C' ? "asks with C" : "asks with NAK");
        ChooseFile(ProgramOf(100));
        ReceivingDevice device(term.rings);
        // Stops the device from answering the command line by itself, so that the test can send
        // the echo first and the request later.
        device.answerCommand = false;
        device.askWith = ask;
        Request();
        while (device.commandLine.empty() || device.commandLine.back() != '\r') {
            timer.TransferTick();
            device.Poll();
            clock.Advance(timer.Interval());
        }
        // The board echoes the line; nothing may go before it asks.
        DeviceSends("XMODEM RECEIVE\r\n");
        // The device is not polled here, so anything the terminal sends stays in the ring and is
        // picked up by the single poll after the loop. A block sent in response to the echoed C
        // would appear there.
        for (int i = 0; i < 40; ++i) {
            clock.Advance(timer.Interval());
            timer.TransferTick();
        }
        device.Poll();
        EXPECT_TRUE(device.blocks.empty());
        // Now nothing follows the byte. For C that quiet is what turns it into a request for CRC
        // blocks.
        DeviceSends(std::string(1, ask));
        Run(device);
        ASSERT_EQ(device.blocks.size(), 1u);
        EXPECT_EQ(device.blocks[0].size(), ask == 'C' ? 133u : 132u);
        EXPECT_EQ(device.accepted, PrepareText(ReadFile(*host.openAnswer), false, true));
    }
}

// A plain receiver (lrzsz rx behind the announcement) asks at once and then
// every few seconds, and knows neither the CAN nor the command line: the
// send starts when it asks, whether or not the CAN was acknowledged, the
// command line never goes, and the block kind follows its latest ask.
TEST_F(XmodemSendTest, AReceiverThatAsksGetsTheFileWithoutTheCommandLine) {
    struct Case {
        const char* what;
        char ask;
        bool askBehindAnnouncement;  // already waiting when the send starts
        bool ackCan;
        char dialogAsk;  // asks again while the file dialog is open (0: no)
        bool crc;
    };
    for (const Case& c : {
             Case{"NAK behind the announcement", kNak, true, false, 0, false},
             Case{"C behind the announcement", 'C', true, false, 0, true},
             Case{"NAK after the CAN", kNak, false, false, kNak, false},
             Case{"the CAN acknowledged, then NAK", kNak, false, true, 0, false},
             Case{"C, then NAK while the dialog is open", 'C', true, false, kNak, false},
         }) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        ChooseFile(ProgramOf(300));
        ReceivingDevice device(term.rings);
        device.askWith = c.ask;
        device.answerCan = c.ackCan;
        device.plain = !c.ackCan;
        host.duringDialog = [&] {
            if (c.dialogAsk == 0) return;
            device.askWith = c.dialogAsk;
            device.Ask();
        };
        DeviceSends("XMODEM RECEIVE\r\n");  // the end of the announcement, dropped
        if (c.askBehindAnnouncement) device.Ask();
        Request();
        const Millis start = clock.Now();
        timer.TransferTick();
        device.Poll();
        if (!c.askBehindAnnouncement) device.Ask();
        Run(device);
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        EXPECT_EQ(device.commandLine, "");
        EXPECT_EQ(device.noise, "");
        ASSERT_EQ(device.blocks.size(), 3u);
        EXPECT_EQ(device.blocks[0].size(), c.crc ? 133u : 132u);
        EXPECT_EQ(device.accepted, PrepareText(ReadFile(*host.openAnswer), false, true));
        EXPECT_EQ(device.end, kEot);
        EXPECT_EQ(term.note.Text(),
                  std::string("XMODEM (") + (c.crc ? "CRC" : "checksum") + "): sent 384 bytes in 3 blocks");
        EXPECT_LT(clock.Now() - start, 500);
        host.duringDialog = nullptr;
    }
}

// Started from the menu with no announcement: no CAN and no command line;
// the file is chosen first, then the blocks go when the receiver asks (at
// once when it has asked already).
TEST_F(XmodemSendTest, APlainSendGoesWithoutTheBoardsHandshake) {
    for (bool askedBefore : {true, false}) {
        SCOPED_TRACE(askedBefore ? "asked before" : "asks after the dialog");
        ChooseFile(ProgramOf(300));
        ReceivingDevice device(term.rings);
        device.plain = true;
        if (askedBefore) device.Ask();
        term.pump.Transfers.StartPlain(TransferKind::Send);
        const size_t dialogs = host.openDialogs.size();
        timer.TransferTick();
        EXPECT_EQ(host.openDialogs.size(), dialogs + 1);
        device.Poll();
        if (!askedBefore) {
            EXPECT_EQ(device.fromTerminal, "");
            clock.Advance(2000);
            timer.TransferTick();
            device.Ask();
        }
        Run(device);
        EXPECT_EQ(device.fromTerminal.find(kCan), std::string::npos);
        EXPECT_EQ(device.noise, "");
        EXPECT_EQ(device.accepted, PrepareText(ReadFile(*host.openAnswer), false, true));
        EXPECT_EQ(device.end, kEot);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(term.pump.Transfers.Open());
    }
}

// A receiver that asked but whose user cancels the file dialog is told to
// stop; a board that only acknowledged the CAN is not (it never started).
TEST_F(XmodemSendTest, CancellingTheDialogStopsAReceiverThatAsked) {
    host.openAnswer.reset();
    ReceivingDevice device(term.rings);
    device.plain = true;
    device.Ask();
    Request();
    Run(device);
    EXPECT_EQ(device.fromTerminal, Bytes({kCan, kCan, kCan}));
    EXPECT_EQ(device.end, kCan);
    EXPECT_TRUE(host.messages.empty());
}

// A board that answers the EOT with its prompt (or says nothing after its
// ACK but the prompt): the send is done at the first byte, which stays for
// the screen, and keys typed while the EOT was out reach the device.
TEST_F(XmodemSendTest, TheDevicesOutputAfterTheEotEndsTheWaitAndIsShown) {
    struct Case {
        const char* what;
        char eotAnswer;  // 0: none, the prompt alone answers
    };
    for (const Case& c : {Case{"ACK, then the prompt", kAck}, Case{"the prompt alone", 0}}) {
        SCOPED_TRACE(c.what);
        term.text.ClearRect(1, 1, kCols, kRows);
        term.text.SetCursor(1, 5);
        ChooseFile(ProgramOf(100));
        ReceivingDevice device(term.rings);
        device.answerEot = [](int) { return char(0); };
        Request();
        // Up to the EOT.
        while (device.eots == 0 && timer.Due()) {
            timer.TransferTick();
            device.Poll();
            clock.Advance(timer.Interval());
        }
        ASSERT_EQ(device.eots, 1);
        EXPECT_FALSE(term.pump.Transfers.HoldsKeys());
        term.text.LastKey = 0;
        RecordingActions actions;
        KeyTranslator keys(term, actions);
        keys.KeyPress('L');
        EXPECT_EQ(Sent(), "L");
        if (c.eotAnswer) DeviceSends(std::string(1, c.eotAnswer));
        DeviceSends("\r\nOK\r\n> ");
        clock.Advance(timer.Interval());
        timer.TransferTick();
        EXPECT_FALSE(timer.Due());
        EXPECT_FALSE(term.pump.Transfers.Open());
        term.pump.Drain(clock.Now(), -1);
        EXPECT_EQ(std::string(term.text.GridRow(6)).substr(0, 2), "OK");
        EXPECT_EQ(std::string(term.text.GridRow(7)).substr(0, 2), "> ");
        EXPECT_EQ(term.note.Text(), "XMODEM (checksum): sent 128 bytes in 1 block");
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(XmodemBlock, BuildAndCheckBothKinds) {
    using xmodem::BlockCheck;
    using xmodem::BlockCheckKind;
    // The published check value of CRC-16/XMODEM.
    const std::string nine = "123456789";
    EXPECT_EQ(xmodem::Crc16(std::span(reinterpret_cast<const uint8_t*>(nine.data()), nine.size())), 0x31C3);
    // The device side has its own CRC function, held to the same value so that both ends agree on
    // a known result and not just with each other.
    EXPECT_EQ(DeviceCrc(nine), 0x31C3);

    std::string data;
    for (int i = 0; i < 128; ++i) data.push_back(static_cast<char>(i * 7 + 3));
    for (BlockCheckKind kind : {BlockCheckKind::Checksum, BlockCheckKind::Crc}) {
        const bool crc = kind == BlockCheckKind::Crc;
        SCOPED_TRACE(crc ? "CRC" : "checksum");
        const auto block =
            xmodem::BuildBlock(0, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), kind);
        // Frame gives the part of the block that goes on the line, whose length depends on the
        // kind. It starts at the block's first byte, so positions in the frame also serve as
        // positions in the block below.
        const auto frame = xmodem::Frame(block, kind);
        EXPECT_EQ(std::string(frame.begin(), frame.end()), DeviceBlock(0, data, crc));
        EXPECT_EQ(xmodem::CheckBlock(block, kind), BlockCheck::Good);
        struct Damage {
            size_t at;
            uint8_t value;
            BlockCheck found;
        };
        // Each change hits one check. Byte 0 is the start byte. Byte 2 must be 255 for block
        // number 0, so 254 does not match. Byte 50 is data[47], which is (47 * 7 + 3) mod 256 =
        // 76, so 'B' (66) does change it. The last byte belongs to the checksum or CRC, and
        // flipping one bit makes it wrong whatever it was.
        for (const Damage& d :
             {Damage{0, 2, BlockCheck::BadHeader}, Damage{2, 254, BlockCheck::BadNumber},
              Damage{50, 'B', BlockCheck::BadChecksum},
              Damage{frame.size() - 1, static_cast<uint8_t>(frame.back() ^ 1), BlockCheck::BadChecksum}}) {
            auto bad = block;
            bad[d.at] = d.value;
            EXPECT_EQ(xmodem::CheckBlock(bad, kind), d.found) << d.at;
        }
    }
    // Two changes that keep the sum pass the checksum; the CRC sees them.
    auto swapped = data;
    // data[10] goes from 73 to 89 and data[20] from 143 to 127; both pairs add up to 216, so the
    // checksum stays the same.
    swapped[10] = static_cast<char>(swapped[10] + 16);
    swapped[20] = static_cast<char>(swapped[20] - 16);
    for (BlockCheckKind kind : {BlockCheckKind::Checksum, BlockCheckKind::Crc}) {
        auto block = xmodem::BuildBlock(1, std::span(reinterpret_cast<const uint8_t*>(data.data()), 128), kind);
        // Replaces only the data after the three header bytes. The check bytes still belong to the
        // original data, as they would after damage on the line.
        std::copy(swapped.begin(), swapped.end(), block.begin() + 3);
        EXPECT_EQ(xmodem::CheckBlock(block, kind),
                  kind == BlockCheckKind::Crc ? BlockCheck::BadChecksum : BlockCheck::Good);
    }
}

}  // namespace
}  // namespace vx::test
