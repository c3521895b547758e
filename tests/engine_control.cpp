// The control channel's protocol on a session without a device: every bad
// request answered, the board's text for expect and the send-and-wait, the
// limits that keep a client from hurting the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/platform_files.h"
#include "control/board_text.h"
#include "control/control_client.h"
#include "control/control_server.h"
#include "control/json.h"
#include "support/terminal_fixture.h"

namespace vx::test {
namespace {

// Drives a ControlServer through its own calls, with no socket: request lines go in by Feed, Step
// lets the server act, and TakeOutput returns the replies, which are parsed as JSON. Board plays
// the device, and session.Bytes().TakeSent() shows what was sent to it. Time moves only when a
// test advances the clock, and a deadline is noticed at the Step after that. A reply may come
// later than its request, so Ask returns however many there are, while One insists on exactly one.
class ControlTest : public TerminalTest {
protected:
    // The body runs after the members are initialised, so the server already exists when the first
    // client is opened.
    ControlTest() { client = server.Open(); }
    ~ControlTest() override {
        // Removing a file that is already gone only returns false, so a test may delete its own.
        for (const auto& f : files) std::filesystem::remove(f);
    }

    // The replies to a request line, parsed.
    std::vector<JsonValue> Ask(std::string_view line, int who = 0) {
        // An id of 0 means the fixture's own client. The added newline is what completes the
        // request; text without one stays an unfinished line.
        server.Feed(who ? who : client, std::string(line) + "\n");
        server.Step();
        return Replies(who ? who : client);
    }
    // Taking the output empties it, so each reply is seen once and a second call returns only what
    // came since.
    std::vector<JsonValue> Replies(int who = 0) {
        std::vector<JsonValue> out;
        const std::string text = server.TakeOutput(who ? who : client);
        size_t at = 0;
        // One reply per line. A rest without a newline would not be parsed.
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string error;
            auto v = ParseJson(text.substr(at, nl - at), error);
            EXPECT_TRUE(v) << "a reply that is not JSON: " << text.substr(at, nl - at) << " (" << error << ")";
            // A reply that does not parse is reported above and left out, so the caller's count is
            // wrong as well.
            if (v) out.push_back(std::move(*v));
        }
        return out;
    }
    JsonValue One(std::string_view line) {
        auto r = Ask(line);
        EXPECT_EQ(r.size(), 1u) << line;
        // With no reply the caller gets an empty value, so its own checks fail instead of reading
        // past an empty vector.
        return r.empty() ? JsonValue() : r[0];
    }
    // A reply without "ok", such as an event, counts as not ok.
    static bool Ok(const JsonValue& v) { return v.Find("ok") && v.Find("ok")->Truth(); }
    // A missing member and one that is not a string both give "", so comparing with "" cannot tell
    // them from an empty string.
    static std::string Str(const JsonValue& v, std::string_view key) {
        const JsonValue* m = v.Find(key);
        return m && m->IsString() ? m->Str() : "";
    }
    // The board sends bytes; the channel takes them at its next step.
    void Board(std::string_view bytes) {
        session.Bytes().Receive({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        session.Bytes().DrainAll();
        server.Step();
    }
    // Binary mode keeps "\n" and "\r\n" as written on each system, which matters to the tests that
    // count lines. The stream is a temporary, so the file is closed and complete before its path
    // is returned.
    std::string File(const std::string& name, std::string_view text) {
        const auto path = std::filesystem::path(::testing::TempDir()) / ("vx_control_" + name);
        std::ofstream(path, std::ios::binary) << text;
        files.push_back(path);
        return path.string();
    }

    ControlServer server{session, clock};
    int client = 0;
    std::vector<std::filesystem::path> files;
};

// All rows go to the same client, one after the other, so a request that left the server confused
// would spoil the rows after it. The fixture starts offline: a well-formed send-text or break gets
// as far as the link and fails there with "offline" instead of "usage".
TEST_F(ControlTest, EveryBadRequestIsAnsweredWithItsReason) {
    struct Case {
        // Strings and not literals, as some rows are put together at run time, such as the 100
        // nested brackets and the text of 5000 characters. The words are only a part of the
        // expected error.
        std::string line, code, words;
    };
    const std::vector<Case> cases = {
        {"not json", "usage", "bad JSON"},
        {"{\"cmd\":\"status\"", "usage", "bad JSON"},
        {"{\"cmd\":\"status\",\"cmd\":\"screen\"}", "usage", "twice"},
        {"{\"cmd\":\"status\"} x", "usage", "text after the value"},
        {"{\"cmd\":\"st\x01tus\"}", "usage", "control byte"},
        {"{\"cmd\":\"\\ud800\"}", "usage", "lone surrogate"},
        {"{\"n\":01}", "usage", "leading zero"},
        {"{\"n\":1e999}", "usage", "out of range"},
        {std::string(100, '[') + std::string(100, ']'), "usage", "nested too deep"},
        {"[1,2]", "usage", "one JSON object"},
        {"{}", "usage", "no \"cmd\""},
        {"{\"cmd\":7}", "usage", "no \"cmd\""},
        {"{\"cmd\":\"fly\"}", "usage", "unknown command \"fly\""},
        {"{\"cmd\":\"expect\"}", "usage", "needs \"pattern\""},
        {"{\"cmd\":\"expect\",\"pattern\":\"(\"}", "usage", "bad pattern"},
        {"{\"cmd\":\"expect\",\"pattern\":\"(a+)+b\"}", "usage", "repeats a group"},
        {"{\"cmd\":\"expect\",\"pattern\":\"^(x|[0-9]{2,})*$\"}", "usage", "repeats a group"},
        {"{\"cmd\":\"history\",\"lines\":20001}", "usage", "up to 20000"},
        {"{\"cmd\":\"expect\",\"pattern\":\"x\",\"timeout\":-1}", "usage", "seconds"},
        {"{\"cmd\":\"expect\",\"pattern\":\"x\",\"timeout\":\"5\"}", "usage", "seconds"},
        {"{\"cmd\":\"history\",\"lines\":\"x\"}", "usage", "\"lines\""},
        {"{\"cmd\":\"dtr\"}", "usage", "\"on\""},
        {"{\"cmd\":\"send-text\"}", "usage", "needs \"text\""},
        {"{\"cmd\":\"send-text\",\"text\":\"" + std::string(5000, 'a') + "\"}", "usage", "at most 4096"},
        {"{\"cmd\":\"send-text\",\"text\":\"RUN\\n\"}", "offline", "offline"},
        {"{\"cmd\":\"send-file\"}", "usage", "needs \"file\""},
        {"{\"cmd\":\"send-file\",\"file\":\"/nonexistent/prog.bas\"}", "failed", "cannot read"},
        {"{\"cmd\":\"send-file\",\"file\":\"/x\",\"wait\":true,\"prompt\":\"[\"}", "usage", "prompt: bad pattern"},
        {"{\"cmd\":\"xmodem-send\",\"file\":\"/nonexistent/prog.bas\"}", "failed", "cannot read"},
        {"{\"cmd\":\"xmodem-receive\"}", "usage", "needs \"file\""},
        {"{\"cmd\":\"break\"}", "offline", "offline"},
        {"{\"cmd\":\"release\"}", "offline", "no port is open"},
        {"{\"cmd\":\"retake\"}", "usage", "nothing was released"},
        {"{\"cmd\":\"connect\"}", "usage", "no port remembered"},
        {"{\"cmd\":\"connect\",\"port\":\"/dev/x\",\"flow\":\"maybe\"}", "usage", "\"flow\""},
    };
    for (const Case& c : cases) {
        const auto replies = Ask(c.line);
        // Exactly one reply for each, and ASSERT because the next line takes the first.
        ASSERT_EQ(replies.size(), 1u) << c.line;
        const JsonValue& r = replies[0];
        EXPECT_FALSE(Ok(r)) << c.line;
        EXPECT_EQ(Str(r, "code"), c.code) << c.line;
        EXPECT_NE(Str(r, "error").find(c.words), std::string::npos) << c.line << " -> " << Str(r, "error");
    }
    // Blank lines are no requests; the client still works after all that.
    EXPECT_TRUE(Ask("\r").empty());
    EXPECT_TRUE(Ok(One(R"({"cmd":"status","id":"s1"})")));
}

TEST_F(ControlTest, RepliesCarryTheRequestsIdAndStayAscii) {
    const JsonValue r = One(R"({"cmd":"status","id":42})");
    ASSERT_TRUE(r.Find("id"));
    // The id returns in the type it was sent in, here a number; requests with a string id are
    // accepted as well.
    EXPECT_EQ(r.Find("id")->Num(), 42);
    EXPECT_EQ(Str(r, "link"), "offline");
    EXPECT_EQ(Str(r, "running"), "idle");
    // UTF-8 (a file name) stays; a byte that is none (the board's) is escaped.
    EXPECT_EQ(JsonQuote("a\"\\\n\x01\xe9 \xc3\xa9"), "\"a\\\"\\\\\\n\\u0001\\u00e9 \xc3\xa9\"");
    std::string error;
    // Quoting and parsing must cancel out, otherwise a file name with such a character would name
    // another file.
    const auto back = ParseJson(JsonQuote("/home/z\xc3\xa9/prog.bas"), error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Str(), "/home/z\xc3\xa9/prog.bas");
}

TEST_F(ControlTest, AnOverlongLineIsRefusedOnceAndTheNextOneServed) {
    // Fed in pieces, as a socket delivers it: refused as soon as it is too
    // long, the rest of it dropped without being kept.
    const std::string piece(16 * 1024, 'x');
    // Four pieces make exactly 65536 bytes, so the fifth passes the limit; the other 635 must add
    // no further reply.
    for (int i = 0; i < 640; ++i) server.Feed(client, piece);  // 10 MiB
    // The first newline ends the overlong line, and only then does a new request begin. There is
    // no Step here, so both replies come from Feed alone.
    server.Feed(client, "\n{\"cmd\":\"status\",\"id\":2}\n");
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_NE(Str(replies[0], "error").find("longer than 65536"), std::string::npos);
    EXPECT_TRUE(Ok(replies[1]));
    // An overlong line costs the client that line, not its connection.
    EXPECT_FALSE(server.Dropped(client));
}

TEST_F(ControlTest, ExpectAnswersTheMatchingLineOrRunsOutOfTime) {
    GoOnline();
    Board("booting\r\n");
    // Heard before the expect came: still matched, then consumed.
    EXPECT_EQ(Str(One(R"({"cmd":"expect","pattern":"^boot"})"), "line"), "booting");
    // No reply yet: the request stays pending until a line matches or its time is up, and the id
    // ties the later answer to it.
    EXPECT_TRUE(Ask(R"({"cmd":"expect","pattern":"READY\\.","timeout":2,"id":7})").empty());
    // The word arrives in two pieces with colour sequences around it. The pattern sees the joined
    // text without the sequences, so "REA" alone answers nothing and the line is reported as
    // "READY.".
    Board("\x1b[1;31mREA");
    EXPECT_TRUE(Replies().empty());
    Board("DY.\x1b[0m\r\n");
    auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "line"), "READY.");
    EXPECT_EQ(r[0].Find("id")->Num(), 7);

    EXPECT_TRUE(Ask(R"({"cmd":"expect","pattern":"never","timeout":1.5})").empty());
    // 1.5 seconds are 1500 ms: at 1400 the request is still waiting, at 1600 it has run out.
    clock.Advance(1400);
    server.Step();
    EXPECT_TRUE(Replies().empty());
    clock.Advance(200);
    server.Step();
    r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "code"), "timeout");
    // The command-line client turns the reply's code into its exit status, so a script can tell a
    // timeout from other failures.
    EXPECT_EQ(ExitStatusOf(R"({"ok":false,"error":"x","code":"timeout"})"), kExitTimeLimit);
}

// The newline in the text is treated as the Enter key and follows the link's setting, so with CrLf
// "RUN\n" leaves as "RUN\r\n".
TEST_F(ControlTest, SendTextGoesThroughTheKeyPath) {
    GoOnline();
    session.Link().SetEnterKey(EnterSends::CrLf);
    EXPECT_TRUE(Ok(One(R"({"cmd":"send-text","text":"RUN\n"})")));
    EXPECT_EQ(session.Bytes().TakeSent(), "RUN\r\n");
}

TEST_F(ControlTest, SendAndWaitStopsAtTheLineTheBoardRefuses) {
    GoOnline();
    const std::string file = File("refused.bas", "10 PRINT \"no error here\"\n\nBOGUS\n30 END\n");
    // The raw string stops before the value because JsonQuote supplies the quotes and escapes the
    // backslashes of a Windows path. No reply comes until the whole send has ended.
    EXPECT_TRUE(Ask(R"({"cmd":"send-file","wait":true,"id":1,"file":)" + JsonQuote(file) + "}").empty());
    EXPECT_EQ(session.Bytes().TakeSent(), "10 PRINT \"no error here\"\r");
    // The board's echo holds the word "error"; only its answer counts.
    Board("10 PRINT \"no error here\"\r\n");
    // The echo alone does not release the next line; that takes the prompt which follows.
    EXPECT_EQ(session.Bytes().TakeSent(), "");
    Board("> ");
    EXPECT_EQ(session.Bytes().TakeSent(), "BOGUS\r");  // the blank line 2 is not sent
    Board("BOGUS\r\nError: unknown command\r\n> ");
    const auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "code"), "board");
    EXPECT_EQ(r[0].Find("line")->Num(), 3);
    EXPECT_EQ(Str(r[0], "board"), "Error: unknown command");
    EXPECT_EQ(session.Bytes().TakeSent(), "");  // line 4 never went
    const JsonValue status = One(R"({"cmd":"status"})");
    EXPECT_EQ(Str(status, "running"), "idle");
    // The window's note, read by the client too, names the file as the
    // system writes paths.
    EXPECT_EQ(Str(status, "note"), "remote send of " + NativePath(file) + ": the board refused line 3");
}

// The request names no prompt, and both "Ok" on its own line and "> " release the next line. The
// last line needs its prompt too, before the send is reported as done.
TEST_F(ControlTest, SendAndWaitSendsEveryLineAfterItsPromptAndTimesOutWithout) {
    GoOnline();
    const std::string file = File("good.bas", "10 A=1\r\n20 PRINT A\r\n");
    Ask(R"({"cmd":"send-file","wait":true,"file":)" + JsonQuote(file) + "}");
    // The file's "\r\n" is not passed on; each line goes out with the Enter key's single "\r".
    EXPECT_EQ(session.Bytes().TakeSent(), "10 A=1\r");
    Board("10 A=1\r\nOk\r\n");
    EXPECT_EQ(session.Bytes().TakeSent(), "20 PRINT A\r");
    Board("20 PRINT A\r\n> ");
    auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Ok(r[0]));
    EXPECT_EQ(r[0].Find("lines")->Num(), 2);

    Ask(R"({"cmd":"send-file","wait":true,"line-timeout":2,"file":)" + JsonQuote(file) + "}");
    Board("10 A=1\r\n");
    // The limit is per line and given in seconds. Reaching it exactly is enough, and the echo that
    // came before does not count as an answer.
    clock.Advance(2000);
    server.Step();
    r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "code"), "timeout");
    EXPECT_EQ(r[0].Find("line")->Num(), 1);
}

TEST_F(ControlTest, CtrlCInTheWindowAndCancelStopTheSend) {
    GoOnline();
    const std::string file = File("stop.bas", "10 A=1\n20 B=2\n");
    Ask(R"({"cmd":"send-file","wait":true,"file":)" + JsonQuote(file) + "}");
    // Code 3 is Ctrl+C. The key is pressed in the window, so the waiting client learns of it only
    // through the reply to its own send.
    session.Keys().KeyPress(3);
    server.Step();
    auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "code"), "cancelled");

    Ask(R"({"cmd":"send-file","wait":true,"id":5,"file":)" + JsonQuote(file) + "}");
    r = Ask(R"({"cmd":"cancel","id":6})");
    // The stopped send is answered first, under its own id 5, and then the cancel itself, so a
    // client that matches ids gets both.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Str(r[0], "code"), "cancelled");
    EXPECT_EQ(r[0].Find("id")->Num(), 5);
    EXPECT_TRUE(Ok(r[1]));
}

// The send starts by pressing F11 for the board and then waits for the board to announce that it
// is receiving. If that never comes, the file chosen by the client must be forgotten, or a later
// F11 in the window would send it unasked.
TEST_F(ControlTest, AnXmodemTheBoardDoesNotAnnounceFailsAndForgetsItsFile) {
    GoOnline();
    const std::string file = File("x.bas", "10 END\n");
    EXPECT_TRUE(Ask(R"({"cmd":"xmodem-send","file":)" + JsonQuote(file) + "}").empty());
    EXPECT_EQ(session.Bytes().TakeSent(), "\x1b[23~");  // F11's own bytes
    EXPECT_EQ(Str(One(R"({"cmd":"status"})"), "running"), "xmodem-send");
    for (int i = 0; i < 10; ++i) {
        clock.Advance(ReceivePump::kTickMs);
        session.Ticks().Receive();
    }
    // The ticks above have already moved the clock on, so adding the full wait takes this step
    // past the limit.
    clock.Advance(ControlServer::kAnnounceWaitMs);
    server.Step();
    const auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "code"), "failed");
    EXPECT_NE(Str(r[0], "error").find("XMODEM RECEIVE"), std::string::npos);
    // F11 in the window later asks for its file again: the host chooses
    // none, so after the CAN and its ACK nothing of that file goes out.
    session.Keys().KeyUp(vk::kF11, {});
    Board("XMODEM RECEIVE\r\n");
    session.Ticks().Transfer();
    const uint8_t ack = 0x06;  // for the transfer, which alone reads now
    session.Bytes().Receive({&ack, 1});
    session.Ticks().Transfer();
    // F11's bytes again and then CAN (0x18). A file still remembered would show here as a data
    // block after them.
    EXPECT_EQ(session.Bytes().TakeSent(), "\x1b[23~\x18");
    EXPECT_EQ(Str(One(R"({"cmd":"status"})"), "running"), "idle");
}

TEST_F(ControlTest, EventsOnlyForTheClientThatAsked) {
    const int quiet = server.Open();
    // Subscribed before going online, so that the change of the link is itself the first event.
    EXPECT_TRUE(Ok(One(R"({"cmd":"events","on":true})")));
    GoOnline();
    // Only a finished line makes an event: "tw" is held back until "o\n" completes it as "two". A
    // bare "\n" ends a line just as "\r\n" does.
    Board("one\r\ntw");
    auto r = Replies();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Str(r[0], "event"), "link");
    EXPECT_TRUE(r[0].Find("online")->Truth());
    EXPECT_EQ(Str(r[1], "event"), "line");
    EXPECT_EQ(Str(r[1], "text"), "one");
    Board("o\n");
    r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "text"), "two");
    EXPECT_TRUE(Replies(quiet).empty());
}

TEST_F(ControlTest, AClientThatDoesNotReadIsDroppedAndOthersGoOn) {
    GoOnline();
    const int other = server.Open();
    Ask(R"({"cmd":"events"})");
    const std::string line(70, 'z');
    // Each line is 72 bytes with its ending, so a burst is 72000 bytes and produces 1000 events.
    // The loop below gives up after 80 bursts, so a server that never drops the client fails the
    // test instead of running on.
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += line + "\r\n";
    // The client never takes its output: past the limit it is dropped.
    for (int i = 0; i < 80 && !server.Dropped(client); ++i) Board(burst);
    EXPECT_TRUE(server.Dropped(client));
    // A dropped client gets no more replies, while the other one is served as before.
    EXPECT_TRUE(Ask(R"({"cmd":"status"})").empty());
    const auto r = Ask(R"({"cmd":"status"})", other);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Ok(r[0]));
}

TEST_F(ControlTest, PastTheClientLimitANewClientIsToldAndClosed) {
    std::vector<int> ids;
    // Starts at 1 because the fixture's constructor has already opened one client; after the loop
    // the server is exactly full.
    for (size_t i = 1; i < ControlServer::kMaxClients; ++i) ids.push_back(server.Open());
    const int extra = server.Open();
    // The caller that owns the connection must first deliver the output, which holds the "busy"
    // reply, and only then close. The clients within the limit must not carry this mark.
    EXPECT_TRUE(server.CloseAfterOutput(extra));
    const auto r = Replies(extra);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0], "code"), "busy");
    for (int id : ids) EXPECT_FALSE(server.CloseAfterOutput(id));
    server.Close(extra);
    EXPECT_TRUE(Ok(Ask(R"({"cmd":"status"})", ids.back())[0]));
}

TEST_F(ControlTest, AClientGoneMidCommandLeavesNothingBehind) {
    GoOnline();
    const std::string file = File("gone.bas", "10 A=1\n20 B=2\n");
    const int other = server.Open();
    Ask(R"({"cmd":"expect","pattern":"x"})", other);
    // Closed with three things open at once: a pending expect, a running send and half a request
    // line.
    server.Feed(other, R"({"cmd":"send-file","wait":true,"file":)" + JsonQuote(file) + "}\n{\"cmd\":\"sta");
    EXPECT_EQ(session.Bytes().TakeSent(), "10 A=1\r");
    server.Close(other);
    Board("10 A=1\r\n> ");
    EXPECT_EQ(session.Bytes().TakeSent(), "");  // its send stopped
    EXPECT_EQ(Str(One(R"({"cmd":"status"})"), "running"), "idle");
}

// Works without a connection, as the screen belongs to the session. Rows are listed from the top,
// 24 of them, and the cursor's column counts from 1: after the five letters of WORLD it is 6.
TEST_F(ControlTest, TheScreenAsTextAndAsTheWindowsPicture) {
    Board("HELLO\r\nWORLD");
    const JsonValue r = One(R"({"cmd":"screen"})");
    ASSERT_EQ(r.Find("rows")->Items().size(), 24u);
    EXPECT_EQ(r.Find("rows")->Items()[1].Str(), "WORLD");
    EXPECT_EQ(r.Find("cursor")->Find("col")->Num(), 6);
    EXPECT_EQ(Str(One(R"({"cmd":"screen","png":true})"), "code"), "failed");  // no window, no picture
    // The length is given because the data holds a zero byte, at which the constructor without a
    // length would stop.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    // Until this is set the request for a picture fails, so the server needs no window for
    // anything else tested here.
    server.SetPicture([&] { return png; });
    EXPECT_EQ(FromBase64(Str(One(R"({"cmd":"screen","png":true})"), "png")), png);
}

// The known pairs cover no, one and two padding characters. The bytes 0xff 0xfe give the values
// 63, 63 and 56, which are "//4=" in the standard alphabet.
TEST(Json, Base64BothWays) {
    const std::pair<std::string, std::string> known[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const auto& [bytes, text] : known) {
        EXPECT_EQ(Base64(bytes), text);
        EXPECT_EQ(FromBase64(text), bytes) << text;
    }
    // In order: a length that is no multiple of four, too much padding, a foreign character, data
    // after the padding, and padding in front.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!abc", "Zg==Zg==", "=Zg="}) EXPECT_FALSE(FromBase64(bad)) << bad;
}

TEST(BoardText, LinesWithoutSequencesOrGraphics) {
    BoardText cleaner;
    std::string out;
    // Escape sequences, the bell and a graphics command, which runs from 0x10 to its "\r", vanish
    // without ending a line, so "c", "d" and "e" join up. "\r\n" is one line end but "\n\r" is
    // two, which gives the empty line before "f". The literal is split because "7" would otherwise
    // be read as part of the hex escape.
    const std::string bytes =
        "a\x1b[2J\x1b[1;1Hb\r\nc\x10line 1,2,3\rd\x07\x1b"
        "7e\n\rf";
    cleaner.Clean({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
    EXPECT_EQ(out, "ab\ncde\n\nf");
    HeardText heard;
    heard.Append(out);
    std::string error;
    const auto re = CompilePattern("^c", false, error);
    // "^" matches at the start of any line, here the second. The whole line is returned, and
    // everything up to and including its newline is used up, which leaves "\nf".
    EXPECT_EQ(heard.Match(*re), "cde");
    EXPECT_EQ(heard.Text(), "\nf");
}

// A start with only a port or a rate opens the window as usual, so those arguments must not be
// taken for a command.
TEST(ControlClient, CommandWordsAndBadArgumentsWithoutAWindow) {
    EXPECT_TRUE(IsControlCommand({"--send", "prog.bas"}));
    EXPECT_TRUE(IsControlCommand({"--to", "/dev/ttyACM0", "status"}));
    EXPECT_FALSE(IsControlCommand({"/dev/ttyACM0"}));
    EXPECT_FALSE(IsControlCommand({"--baud", "9600", "/dev/ttyACM0"}));
    std::ostringstream out, err;
    // A value that is neither on nor off, a missing file, a word too many and a negative time
    // limit. No window is started by the test, and the status is still the one for wrong usage.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"dtr", "maybe"}, {"send"}, {"status", "x"}, {"expect", "x", "--timeout", "-3"}})
        EXPECT_EQ(RunControlCommand(bad, out, err), kExitUsage) << bad[0];
}

}  // namespace
}  // namespace vx::test
