// XMODEM receive (the device sends a program) against a scripted device,
// with damaged, short, repeated and missing blocks, time-outs and Ctrl+C.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/component_parts.h"
#include "support/engine_xmodem_device.h"
#include "support/transfer_host.h"
#include "transfer/transfer_timer.h"
#include "transfer/xmodem_receiver.h"

namespace vx::test {
namespace {

using namespace std::string_literals;

std::vector<std::string> Frames(const std::string& text) {
    std::vector<std::string> frames;
    for (size_t i = 0; i * 128 < text.size(); ++i)
        frames.push_back(DeviceBlock(static_cast<uint8_t>(i + 1), text.substr(i * 128, 128)));
    return frames;
}

// A text of three blocks ending in CR LF and NUL padding.
std::string ThreeBlockProgram() {
    std::string text;
    for (int n = 10; text.size() < 300; n += 10)
        text += std::to_string(n) + " PRINT \"LINE " + std::to_string(n) + "\"\r\n";
    return text;
}

class XmodemReceiveTest : public TransferTest {
protected:
    XmodemReceiveTest() { host.saveAnswer = PathOf("got.bas"); }

    // The pump's hand-over after "XMODEM SEND\r\n".
    void Request() { term.pump.Transfers.Announce(TransferKind::Receive); }
    // Steps transferTimer at the engine's interval until the transfer is over.
    void Run(SendingDevice& device, Millis limit = 600000) {
        for (Millis t = 0; t < limit && timer.Due(); t += timer.Interval()) {
            timer.TransferTick();
            device.Poll();
            if (!timer.Due()) break;
            clock.Advance(timer.Interval());
        }
    }
    std::string Shown() const { return std::string(term.text.GridRow(term.text.CursorRow)); }

    TransferTimer timer{PasteParts(term), TransferTimerParts(term)};
};

TEST_F(XmodemReceiveTest, SavesTheProgramUpToItsCrLf) {
    const std::string program = ThreeBlockProgram();
    ASSERT_GT(program.size(), 256u);
    SendingDevice device(term.rings, Frames(program));
    DeviceSends("junk left from the announcement");
    Request();
    Run(device);

    EXPECT_EQ(device.fromTerminal, Bytes({kNak, kAck, kAck, kAck, kAck}));
    EXPECT_TRUE(device.eotAcked);
    EXPECT_EQ(ReadFile(PathOf("got.bas")), program);
    ASSERT_EQ(host.saveDialogs.size(), 1u);
    EXPECT_EQ(host.saveDialogs[0].title, "XModem SAVE");
    EXPECT_EQ(host.saveDialogs[0].defaultExt, "bas");
    EXPECT_TRUE(host.saveDialogs[0].confirmOverwrite);
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Receive));
    EXPECT_FALSE(term.pump.Transfers.Pending());
    // The count was shown and then erased.
    EXPECT_EQ(Shown(), std::string(80, ' '));
    EXPECT_EQ(term.text.CursorCol, 1);
}

TEST_F(XmodemReceiveTest, ShowsTheGrowingCount) {
    SendingDevice device(term.rings, Frames(ThreeBlockProgram()));
    host.duringDialog = [&] { EXPECT_EQ(std::string(term.text.GridRow(1)).substr(0, 5), "     "); };
    Request();
    std::vector<std::string> counts;
    for (int i = 0; i < 200 && timer.Due(); ++i) {
        timer.TransferTick();
        const std::string row(term.text.GridRow(1));
        if (counts.empty() || counts.back() != row.substr(0, 6)) counts.push_back(row.substr(0, 6));
        device.Poll();
        clock.Advance(5);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"      ", "  128 ", "  256 ", "  384 ", "      "}));
}

TEST_F(XmodemReceiveTest, EndOfTextRules) {
    struct Case {
        std::string sent;
        std::string saved;
    };
    const std::string fullBlock = std::string(127, 'x') + "\x1a";
    for (const Case& c : {
             Case{"", "\r\n"},
             Case{"A\r", "A\r\r\n"},
             Case{"A\r\n"s + "\0\0"s, "A\r\n"},
             // lrzsz and most boards pad with SUB; both kinds mixed go too.
             Case{"A\r\n\x1a\x1a", "A\r\n"},
             Case{"A\r\n\x1a\0\x1a"s, "A\r\n"},
             // Only trailing ones: a SUB inside the text stays.
             Case{"A\x1a\x1a"
                  "B\r\n\x1a",
                  "A\x1a\x1a"
                  "B\r\n"},
             Case{"A\0B"s, "A\0B\r\n"s},
             // Only the last block is padding: a SUB that ends a full block
             // before an all-SUB block is the text's own.
             Case{fullBlock + std::string(128, '\x1a'), fullBlock + "\r\n"},
             // NULs go wherever they end the data, whole blocks of them too.
             Case{"AB\r" + std::string(125, '\0') + std::string(128, '\0'), "AB\r\r\n"},
             Case{"A\r\n" + std::string(125, '\0') + std::string(100, '\0') + "\x1a\x1a" + std::string(26, '\0'),
                  "A\r\n"},
             Case{fullBlock + std::string(128, '\0'), fullBlock + "\r\n"},
             Case{std::string(256, '\0'), "\r\n"},
         }) {
        EXPECT_EQ(FinishReceivedText(c.sent), c.saved) << ::testing::PrintToString(c.sent);
    }
    // EOT as the first block byte saves a file of CR LF only.
    SendingDevice device(term.rings, {});
    Request();
    Run(device);
    EXPECT_EQ(ReadFile(PathOf("got.bas")), "\r\n");
    // A program padded with NUL into a second block: 5 bytes saved.
    SendingDevice padded(term.rings, Frames("AB\r" + std::string(253, '\0')));
    Request();
    Run(padded);
    EXPECT_EQ(padded.framesSent, 2);
    EXPECT_EQ(ReadFile(PathOf("got.bas")), "AB\r\r\n");
}

// A board sends its prompt right behind the EOT: the EOT is acknowledged in
// the step that takes it, the file saved, and the prompt shown afterwards.
// On a quiet line too the ACK waits for nothing.
TEST_F(XmodemReceiveTest, EotIsTakenAtOnceAndThePromptBehindItIsShown) {
    for (const std::string after : {"\r\nREADY\r\n", ""}) {
        SCOPED_TRACE(::testing::PrintToString(after));
        std::filesystem::remove(PathOf("got.bas"));
        SendingDevice device(term.rings, Frames("10 END\r\n"));
        device.afterEot = after;
        Request();
        for (int i = 0; i < 1000 && device.eotsSent == 0; ++i) {
            timer.TransferTick();
            device.Poll();
            clock.Advance(timer.Interval());
        }
        ASSERT_EQ(device.eotsSent, 1);
        timer.TransferTick();  // no time passes
        device.Poll();
        EXPECT_TRUE(device.eotAcked);
        EXPECT_EQ(device.fromTerminal, Bytes({kNak, kAck, kAck}));
        EXPECT_FALSE(timer.Due());
        EXPECT_EQ(ReadFile(PathOf("got.bas")), "10 END\r\n");
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(term.rings.RxLevel(), static_cast<int>(after.size()));
        term.pump.MarkIdle(clock.Now());
        TerminalTick(term);
        if (!after.empty()) {
            EXPECT_EQ(std::string(term.text.GridRow(term.text.CursorRow - 1)).substr(0, 6), "READY ");
        }
    }
}

TEST_F(XmodemReceiveTest, DamagedBlocksAreAskedForAgain) {
    const std::string program = ThreeBlockProgram();
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> damage;
    };
    const Case cases[] = {
        {"checksum",
         [](const std::string& f) {
             std::string d = f;
             d[131] ^= 0x01;
             return d;
         }},
        {"data byte",
         [](const std::string& f) {
             std::string d = f;
             d[40] ^= 0x20;
             return d;
         }},
        {"complement",
         [](const std::string& f) {
             std::string d = f;
             d[2] ^= 0x01;
             return d;
         }},
        {"bytes lost", [](const std::string& f) { return f.substr(0, 100); }},
        {"SOH lost", [](const std::string& f) { return f.substr(1); }},
        {"SOH damaged",
         [](const std::string& f) {
             std::string d = f;
             d[0] ^= 0x40;
             return d;
         }},
        {"SOH turned EOT",
         [](const std::string& f) {
             std::string d = f;
             d[0] = kEot;
             return d;
         }},
        {"byte added", [](const std::string& f) { return f.substr(0, 50) + "?" + f.substr(50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("got.bas"));
        SendingDevice device(term.rings, Frames(program));
        device.onLine = [&](size_t index, int attempt, const std::string& frame) {
            return index == 1 && attempt == 1 ? c.damage(frame) : frame;
        };
        Request();
        Run(device);
        EXPECT_EQ(device.fromTerminal, Bytes({kNak, kAck, kNak, kAck, kAck, kAck}));
        EXPECT_EQ(device.framesSent, 4);
        EXPECT_EQ(ReadFile(PathOf("got.bas")), program);
    }
}

TEST_F(XmodemReceiveTest, RepeatedBlockIsAcknowledgedAndKeptOnce) {
    const std::string program = ThreeBlockProgram();
    auto frames = Frames(program);
    frames.insert(frames.begin() + 2, frames[1]);
    SendingDevice device(term.rings, frames);
    Request();
    Run(device);
    EXPECT_EQ(device.fromTerminal, Bytes({kNak, kAck, kAck, kAck, kAck, kAck}));
    EXPECT_EQ(ReadFile(PathOf("got.bas")), program);
}

TEST_F(XmodemReceiveTest, OutOfOrderBlockCancelsAndSavesNothing) {
    auto frames = Frames(ThreeBlockProgram());
    frames.erase(frames.begin() + 1);  // block 2 never comes
    SendingDevice device(term.rings, frames);
    Request();
    Run(device);
    EXPECT_EQ(device.fromTerminal, Bytes({kNak, kAck, kCan, kCan}));
    EXPECT_TRUE(host.saveDialogs.empty());
    EXPECT_EQ(host.messages, std::vector<std::string>{"XMODEM receive stopped at block 2: the device sent block 3 out "
                                                      "of turn. Nothing was saved."});
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Receive));
}

TEST_F(XmodemReceiveTest, GivesUpAfterTenBadTries) {
    SendingDevice device(term.rings, Frames(ThreeBlockProgram()));
    device.onLine = [](size_t, int, const std::string& f) {
        std::string d = f;
        d[131] ^= 0x01;
        return d;
    };
    Request();
    Run(device);
    EXPECT_EQ(device.fromTerminal, std::string(1, kNak) + std::string(9, kNak) + kCan + kCan);
    EXPECT_EQ(device.framesSent, 10);
    EXPECT_TRUE(host.saveDialogs.empty());
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"XMODEM receive stopped at block 1: too many errors. Nothing was saved."});
}

// Silence is answered with NAK, up to ten times for one block: a lost block,
// a lost NAK or a lost ACK (the block then comes twice) costs a time-out each.
TEST_F(XmodemReceiveTest, SilenceIsAnsweredWithNak) {
    const std::string program = ThreeBlockProgram();
    struct Case {
        const char* what;
        std::function<std::string(size_t index, int attempt, const std::string&)> onLine;
        std::function<bool(size_t)> lose;  // the terminal's bytes the line loses
        std::string fromTerminal;
        int timeouts;
    };
    const auto whole = [](size_t, int, const std::string& f) { return f; };
    const auto keep = [](size_t) { return false; };
    const Case cases[] = {
        {"block 3 lost twice", [](size_t i, int a, const std::string& f) { return i == 2 && a <= 2 ? "" : f; }, keep,
         Bytes({kNak, kAck, kAck, kNak, kNak, kAck, kAck}), 2},
        {"the first NAK lost", whole, [](size_t n) { return n == 0; }, Bytes({kNak, kNak, kAck, kAck, kAck, kAck}), 1},
        {"the ACK of block 2 lost", whole, [](size_t n) { return n == 2; },
         Bytes({kNak, kAck, kAck, kNak, kAck, kAck, kAck}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("got.bas"));
        SendingDevice device(term.rings, Frames(program));
        device.onLine = c.onLine;
        device.loseFromTerminal = c.lose;
        Request();
        const Millis start = clock.Now();
        Run(device);
        EXPECT_EQ(device.fromTerminal, c.fromTerminal);
        EXPECT_EQ(ReadFile(PathOf("got.bas")), program);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_GE(clock.Now() - start, c.timeouts * XmodemLink::kReplyTimeoutMs);
        EXPECT_LT(clock.Now() - start, c.timeouts * XmodemLink::kReplyTimeoutMs + 300);
    }
}

TEST_F(XmodemReceiveTest, GivingUpSaysWhyAndSavesNothing) {
    struct Case {
        const char* what;
        std::function<std::string(size_t index, int attempt, const std::string&)> onLine;
        std::string fromTerminal;
        std::string message;
        Millis took;  // about
    };
    const Case cases[] = {
        {"the device stops after two blocks",
         [](size_t i, int, const std::string& f) { return i == 2 ? std::string() : f; },
         Bytes({kNak, kAck, kAck}) + std::string(9, kNak) + Bytes({kCan, kCan}),
         "XMODEM receive stopped at block 3: no answer from the device. Nothing was saved.", 30000},
        {"the device cancels",
         [](size_t i, int, const std::string& f) {
             return i == 1 ? Bytes({kCan, kCan}) : f;
         },
         Bytes({kNak, kAck}), "XMODEM receive stopped at block 2: cancelled by the device. Nothing was saved.", 0},
        {"block 2 comes again and again",
         [](size_t i, int, const std::string& f) { return i >= 2 ? DeviceBlock(2, "again") : f; },
         Bytes({kNak, kAck, kAck}) + std::string(9, kAck) + Bytes({kCan, kCan}),
         "XMODEM receive stopped at block 3: too many errors. Nothing was saved.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        SendingDevice device(term.rings, Frames(std::string(20 * 128, 'x')));
        device.onLine = c.onLine;
        Request();
        const Millis start = clock.Now();
        Run(device);
        EXPECT_FALSE(timer.Due());
        EXPECT_EQ(device.fromTerminal, c.fromTerminal);
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(host.saveDialogs.empty());
        EXPECT_EQ(Shown(), std::string(80, ' '));  // the count is erased
        EXPECT_GE(clock.Now() - start, c.took);
        EXPECT_LT(clock.Now() - start, c.took + 300);
        EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Receive));
    }
}

// A device that never stops: past 16 MiB the terminal cancels.
TEST_F(XmodemReceiveTest, EndlessDeviceIsCancelledPast16MiB) {
    const size_t limit = XmodemReceiver::kMaxReceiveBytes / 128;
    ASSERT_EQ(limit, 131072u);
    std::vector<std::string> frames;
    for (size_t i = 0; i < limit + 5; ++i) frames.push_back(DeviceBlock(static_cast<uint8_t>(i + 1), "10 PRINT 1\r\n"));
    SendingDevice device(term.rings, std::move(frames));
    Request();
    Run(device, 6000000);
    EXPECT_FALSE(timer.Due());
    EXPECT_EQ(device.framesSent, static_cast<int>(limit + 1));
    EXPECT_EQ(device.fromTerminal.substr(device.fromTerminal.size() - 3), Bytes({kAck, kCan, kCan}));
    EXPECT_EQ(host.messages, std::vector<std::string>{"XMODEM receive stopped at block 131073: more than 16 MiB of "
                                                      "data. Nothing was saved."});
    EXPECT_TRUE(host.saveDialogs.empty());
}

// Stepped every millisecond or every 40, the NAKs for a silent device come
// 3 s apart.
TEST_F(XmodemReceiveTest, TimeOutsFollowTheClockNotTheSteps) {
    for (Millis step : {1, 5, 20, 40}) {
        SCOPED_TRACE(step);
        Request();
        std::vector<Millis> nakAt;
        const Millis start = clock.Now();
        while (timer.Due() && clock.Now() - start < 60000) {
            timer.TransferTick();
            for (char c : Sent())
                if (c == kNak) nakAt.push_back(clock.Now());
            clock.Advance(step);
        }
        ASSERT_EQ(nakAt.size(), 10u);
        for (size_t i = 1; i < nakAt.size(); ++i) {
            EXPECT_GT(nakAt[i] - nakAt[i - 1], XmodemLink::kReplyTimeoutMs);
            EXPECT_LE(nakAt[i] - nakAt[i - 1], XmodemLink::kReplyTimeoutMs + step);
        }
        EXPECT_FALSE(timer.Due());
    }
}

TEST_F(XmodemReceiveTest, CtrlCAnswersTheNextBlockWithCan) {
    SendingDevice device(term.rings, Frames(ThreeBlockProgram()));
    term.pump.Transfers.Cancel();  // typed before the transfer: does not count
    Request();
    for (int i = 0; i < 100 && device.fromTerminal.size() < 2; ++i) {
        timer.TransferTick();
        device.Poll();
        clock.Advance(5);
    }
    term.pump.Transfers.Cancel();  // Ctrl+C while the second block comes
    Run(device);
    EXPECT_EQ(device.fromTerminal, Bytes({kNak, kAck, kCan}));
    EXPECT_TRUE(host.saveDialogs.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Shown(), std::string(80, ' '));
}

TEST_F(XmodemReceiveTest, CtrlCWhileTheDeviceIsSilentSendsCanAtTheTimeOut) {
    Request();
    timer.TransferTick();
    EXPECT_EQ(Sent(), Bytes({kNak}));
    term.pump.Transfers.Cancel();
    for (int i = 0; i < 1000 && timer.Due(); ++i) {
        clock.Advance(5);
        timer.TransferTick();
    }
    EXPECT_FALSE(timer.Due());
    EXPECT_EQ(Sent(), Bytes({kCan}));
    EXPECT_TRUE(host.messages.empty());
}

// The save chooser suggests a name: a default first, then the file last
// saved or sent.
TEST_F(XmodemReceiveTest, TheSaveChooserSuggestsTheLastNameUsed) {
    std::vector<std::string> suggested;
    const auto receive = [&] {
        SendingDevice device(term.rings, Frames("10 END\r\n"));
        Request();
        Run(device);
        suggested.push_back(host.saveDialogs.back().suggestedName);
    };
    receive();
    host.saveAnswer = PathOf("first.bas");
    receive();
    host.saveAnswer.reset();  // cancelled: no name is taken
    receive();
    // A send of another file.
    host.openAnswer = WriteFile("sent.bas", "10 PRINT 1\r\n");
    ReceivingDevice receiver(term.rings);
    term.pump.Transfers.Announce(TransferKind::Send);
    for (int i = 0; i < 10000 && timer.Due(); ++i) {
        timer.TransferTick();
        receiver.Poll();
        clock.Advance(timer.Interval());
    }
    ASSERT_EQ(receiver.end, kEot);
    receive();
    EXPECT_EQ(suggested, (std::vector<std::string>{"program.bas", "got.bas", "first.bas", "sent.bas"}));
}

TEST_F(XmodemReceiveTest, SaveProblems) {
    // Cancelling the dialog drops the data; the note says so, no box.
    host.saveAnswer.reset();
    {
        SendingDevice device(term.rings, Frames("10 END\r\n"));
        Request();
        Run(device);
        EXPECT_EQ(host.saveDialogs.size(), 1u);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(term.note.Text(), "XMODEM: 8 bytes received, not saved");
    }
    // A file that cannot be written gets the message.
    host.saveAnswer = PathOf("no/such/folder/x.bas");
    {
        SendingDevice device(term.rings, Frames("10 END\r\n"));
        Request();
        Run(device);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "\r      Exception writing to file " + PathOf("no/such/folder/x.bas") + "      \r");
    }
}

TEST_F(XmodemReceiveTest, WrapsBlockNumbersPast255) {
    std::string program;
    for (int n = 1; program.size() < 40 * 1024; ++n)
        program += std::to_string(n) + " PRINT " + std::to_string(n * 7) + "\r\n";
    const auto frames = Frames(program);
    ASSERT_GT(frames.size(), 256u);
    EXPECT_EQ(frames[255][1], 0);  // block 256 goes as 0
    SendingDevice device(term.rings, frames);
    Request();
    Run(device);
    EXPECT_EQ(ReadFile(PathOf("got.bas")), program);
}

TEST_F(XmodemReceiveTest, TheDialogsEventLoopCannotEnterTheTransferAgain) {
    SendingDevice device(term.rings, Frames("10 END\r\n"));
    host.duringDialog = [&] {
        DeviceSends("\x01\x02");  // whatever arrives meanwhile stays unread
        timer.TransferTick();
        timer.TransferTick();
    };
    Request();
    Run(device);
    EXPECT_EQ(host.saveDialogs.size(), 1u);
    EXPECT_EQ(term.rings.RxLevel(), 2);
    EXPECT_EQ(ReadFile(PathOf("got.bas")), "10 END\r\n");
}

// The port closes on purpose while the save chooser is open (the control
// channel's disconnect runs in its event loop): the answer that comes
// afterwards writes nothing and ends nothing a second time.
TEST_F(XmodemReceiveTest, APortClosedWhileTheChooserIsOpenSavesNothing) {
    SendingDevice device(term.rings, Frames("10 END\r\n"));
    host.duringDialog = [&] { EXPECT_TRUE(timer.Abandon()); };
    Request();
    Run(device);
    EXPECT_EQ(host.saveDialogs.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(PathOf("got.bas")));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(timer.Report().LastEnding().words, "XMODEM transfer abandoned: the port closed");
    EXPECT_EQ(timer.Report().LastEnding().serial, 1u);
    EXPECT_FALSE(term.pump.Transfers.Open());
    EXPECT_FALSE(timer.Due());
}

// A failed transfer's box runs an event loop, and the timer ticks in it:
// the box comes once the transfer has ended, and a transfer a remote
// command asks for meanwhile starts in it without touching the one that
// failed.
TEST_F(XmodemReceiveTest, TicksInAFailureBoxStartTheNextTransfer) {
    for (const TransferKind kind : {TransferKind::Receive, TransferKind::Send}) {
        SCOPED_TRACE(kind == TransferKind::Send ? "send" : "receive");
        const TransferKind next = kind == TransferKind::Send ? TransferKind::Receive : TransferKind::Send;
        host.messages.clear();
        bool first = true;
        bool endedBeforeTheBox = false;
        std::string sentInTheBox;
        host.duringMessage = [&] {
            if (!first) return;
            first = false;
            endedBeforeTheBox = !term.pump.Transfers.Open() && !timer.Due();
            (void)Sent();
            term.pump.Transfers.Announce(next);
            timer.TransferTick();
            sentInTheBox = Sent();
        };
        term.pump.Transfers.Announce(kind);
        for (int i = 0; i < 100000 && timer.Due(); ++i) {
            timer.TransferTick();
            clock.Advance(timer.Interval());
        }
        EXPECT_TRUE(endedBeforeTheBox);
        EXPECT_EQ(sentInTheBox, std::string(1, static_cast<char>(next == TransferKind::Send ? kCan : kNak)));
        // Both failed, each told once.
        EXPECT_EQ(host.messages.size(), 2u);
        host.duringMessage = nullptr;
    }
}

// A device that answers everything with noise, now and then a real block
// or EOT: the receive always ends, and whatever it saves ends in CR LF.
TEST_F(XmodemReceiveTest, NoiseNeverHangsIt) {
    std::mt19937 rng(11);
    int saved = 0;
    size_t longest = 0;
    for (int round = 0; round < 300; ++round) {
        std::filesystem::remove(PathOf("got.bas"));
        Request();
        int steps = 0;
        for (; timer.Due() && steps < 200000; ++steps) {
            timer.TransferTick();
            if (!Sent().empty() || rng() % 50 == 0) {
                std::string noise;
                switch (rng() % 6) {
                    case 0: noise = DeviceBlock(static_cast<uint8_t>(rng() % 4), std::string(rng() % 128, 'z')); break;
                    case 1: noise = std::string(1, kEot); break;
                    case 2: noise = DeviceBlock(1, "x").substr(0, rng() % 132); break;
                    default:
                        for (unsigned n = rng() % 300; n > 0; --n)
                            noise.push_back(static_cast<char>(rng() % 8 == 0 ? kSoh : rng()));
                }
                DeviceSends(noise);
            }
            clock.Advance(rng() % 3 == 0 ? 60 : 5);
        }
        ASSERT_FALSE(timer.Due()) << "round " << round;
        if (std::filesystem::exists(PathOf("got.bas"))) {
            EXPECT_TRUE(ReadFile(PathOf("got.bas")).ends_with("\r\n"));
            ++saved;
            longest = std::max(longest, ReadFile(PathOf("got.bas")).size());
        }
        term.rings.DiscardRx();
    }
    // The noise reached both ends: some rounds saved blocks, others gave up.
    EXPECT_GT(longest, 128u);
    EXPECT_LT(saved, 300);
}

TEST_F(XmodemReceiveTest, AnnouncementHandsThePortOverAndBack) {
    SendingDevice device(term.rings, Frames("10 END\r\n"));
    term.pump.MarkIdle(clock.Now());
    term.pump.SetAnnouncementWindow(250);
    DeviceSends("XMODEM SEND\r\n");
    TerminalTick(term);
    ASSERT_TRUE(term.pump.Transfers.Pending());
    Run(device);
    EXPECT_EQ(ReadFile(PathOf("got.bas")), "10 END\r\n");
    // The pump shows received text again.
    DeviceSends("OK");
    TerminalTick(term);
    EXPECT_EQ(term.text.LastChar, 'K');
}

// With CRC chosen the receive asks with 'C'; a sender that knows only the
// checksum ignores it and is asked with NAK after a short wait.
TEST_F(XmodemReceiveTest, CrcWhenChosenWithAFallbackForChecksumSenders) {
    const std::string program = ThreeBlockProgram();
    struct Case {
        const char* what;
        bool chosen, senderKnowsCrc;
        std::string fromTerminal;
        Millis firstBlockAfter;
        const char* kind;
    };
    const Case cases[] = {
        {"not chosen", false, true, Bytes({kNak, kAck, kAck, kAck, kAck}), 0, "checksum"},
        {"chosen, a CRC sender", true, true, "C" + Bytes({kAck, kAck, kAck, kAck}), 0, "CRC"},
        {"chosen, a checksum-only sender", true, false, "C" + Bytes({kNak, kAck, kAck, kAck, kAck}),
         XmodemLink::kCrcAskMs, "checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("got.bas"));
        term.pump.Transfers.ReceiveWithCrc = c.chosen;
        std::vector<std::string> frames;
        for (size_t i = 0; i * 128 < program.size(); ++i)
            frames.push_back(
                DeviceBlock(static_cast<uint8_t>(i + 1), program.substr(i * 128, 128), c.chosen && c.senderKnowsCrc));
        SendingDevice device(term.rings, frames);
        device.knowsCrc = c.senderKnowsCrc;
        Request();
        const Millis start = clock.Now();
        Millis firstBlock = -1;
        for (int i = 0; i < 100000 && timer.Due(); ++i) {
            timer.TransferTick();
            device.Poll();
            if (firstBlock < 0 && device.framesSent > 0) firstBlock = clock.Now() - start;
            clock.Advance(timer.Interval());
        }
        EXPECT_EQ(device.fromTerminal, c.fromTerminal);
        EXPECT_EQ(ReadFile(PathOf("got.bas")), program);
        EXPECT_GE(firstBlock, c.firstBlockAfter);
        EXPECT_LE(firstBlock, c.firstBlockAfter + 2 * TransferTimer::kStepIntervalMs);
        EXPECT_EQ(term.note.Text(), std::string("XMODEM (") + c.kind + "): saved " + std::to_string(program.size()) +
                                        " bytes to " + PathOf("got.bas"));
        EXPECT_TRUE(host.messages.empty());
    }
}

// A board that does not know the command answers with its own text: that
// is no answer, not a line full of errors.
TEST_F(XmodemReceiveTest, ABoardThatAnswersWithTextGetsNoAnswerNotTooManyErrors) {
    const std::string reply = "?SYNTAX ERROR\r\n> ";
    SendingDevice device(term.rings, {});
    Request();
    size_t sent = 0;
    for (Millis t = 0; t < 60000 && timer.Due(); t += timer.Interval()) {
        timer.TransferTick();
        // One reply to each NAK the terminal sends.
        for (uint8_t b; term.rings.TxGet(b);)
            if (b == kNak && sent++ < 20) DeviceSends(reply);
        clock.Advance(timer.Interval());
    }
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].substr(0, 70), "XMODEM receive stopped at block 1: no answer from the device (it sent ");
    EXPECT_NE(host.messages[0].find(" bytes that were not XMODEM). Nothing was saved."), std::string::npos);
    // A send that then hears nothing says nothing of the receive's bytes.
    term.pump.Transfers.Announce(TransferKind::Send);
    for (Millis t = 0; t < 60000 && timer.Due(); t += timer.Interval()) {
        timer.TransferTick();
        (void)Sent();
        clock.Advance(timer.Interval());
    }
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1], "XMODEM send stopped before block 1: no answer from the device.");
}

// The link goes away in the middle of a receive: the transfer ends at
// once with its reason, sends nothing more (not even what was queued for
// the old link), and the next link's bytes are shown and answered.
TEST_F(XmodemReceiveTest, ALostLinkEndsTheReceiveAndTheNextLinkIsServed) {
    SendingDevice device(term.rings, Frames(std::string(10 * 128, 'x')));
    Request();
    while (device.framesSent < 3) {
        timer.TransferTick();
        device.Poll();
        clock.Advance(timer.Interval());
    }
    timer.TransferTick();  // block 3 in, its ACK queued and never written
    ASSERT_EQ(term.rings.TxLevel(), 1);
    term.link.LinkState = kOffline;
    DeviceSends("\x01\x05");  // the tail of the old link
    clock.Advance(timer.Interval());
    timer.TransferTick();

    EXPECT_FALSE(timer.Due());
    EXPECT_FALSE(term.pump.Transfers.Open());
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"XMODEM receive stopped at block 4: the link was lost. Nothing was saved."});
    EXPECT_TRUE(host.saveDialogs.empty());
    EXPECT_EQ(term.rings.TxLevel(), 0);
    EXPECT_EQ(term.rings.RxLevel(), 0);

    // Reconnected: the new board's ENQ is answered and its text shown.
    term.link.ConnectStamp = clock.Now();
    term.link.LinkState = kOnline;
    DeviceSends("\x05READY");
    for (int i = 0; i < 5; ++i) {
        term.pump.MarkIdle(clock.Now());
        TerminalTick(term);
        timer.TransferTick();
        clock.Advance(ReceivePump::kTickMs);
    }
    EXPECT_EQ(Sent(), Bytes({kAck}));
    EXPECT_NE(std::string(term.text.GridRow(term.text.CursorRow)).find("READY"), std::string::npos);
}

}  // namespace
}  // namespace vx::test
