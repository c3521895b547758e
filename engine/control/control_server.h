#pragma once
// The control channel's protocol: a second front end of a session, beside
// the window. A client writes one JSON object per line and reads one per
// line back; every request is answered with {"ok":true,...} or
// {"ok":false,"error":"...","code":"..."}, and a client that asks for
// them also gets events (lines the board sent, the link going up or down,
// progress). The socket is not here: the front end moves bytes between its
// connections and Feed / TakeOutput, and calls Step when Wake asked for it
// or NextStepIn has passed. Nothing here waits; a long command (expect, a
// send, a transfer) answers from a later Step. docs/CONTROL.md has the
// commands.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "control/board_text.h"
#include "session/session.h"

namespace vx {

class JsonValue;

// The send-and-wait patterns' defaults: a line that is a common BASIC
// prompt ("> ", "Ok", "READY."), and a line with the word "error".
inline constexpr std::string_view kDefaultPromptPattern = R"(^\s*(>|Ok|OK|READY\.)\s*$)";
inline constexpr std::string_view kDefaultErrorPattern = R"(\berror\b)";
// Their keys in the configuration file's extra lines.
inline constexpr std::string_view kPromptPatternKey = "send-wait-prompt";
inline constexpr std::string_view kErrorPatternKey = "send-wait-error";

class ControlServer {
public:
    static constexpr size_t kMaxLine = 64 * 1024;
    // Replies and events a client has not read; beyond, it is dropped.
    static constexpr size_t kMaxQueued = size_t{4} << 20;
    static constexpr size_t kMaxClients = 64;
    static constexpr size_t kMaxSendText = 4096;
    // So that one answer stays well inside kMaxQueued.
    static constexpr int kMaxHistoryLines = 20000;
    static constexpr Millis kDefaultExpectMs = 10000;
    static constexpr Millis kDefaultLineMs = 10000;
    static constexpr Millis kMaxWaitMs = 3600 * 1000;
    // How long an XMODEM command waits for the board's announcement.
    static constexpr Millis kAnnounceWaitMs = 1500;

    struct Patterns {
        std::string prompt{kDefaultPromptPattern};
        std::string error{kDefaultErrorPattern};
    };

    ControlServer(Session& session, Clock& clock);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // The send-and-wait patterns from the settings; a bad one keeps the default.
    void SetPatterns(const Patterns& patterns);
    const Patterns& CurrentPatterns() const { return patterns_; }
    // Called when output is waiting or a Step is due at once; the front end
    // then calls Step and writes what TakeOutput gives (soon, not inside).
    void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }
    // The window's picture of the screen as PNG bytes, for "screen" with
    // "png" (a front end without one answers that there is none).
    void SetPicture(std::function<std::string()> png) { picture_ = std::move(png); }

    // A new client; a client past kMaxClients is told so and closed.
    int Open();
    // The client is gone: what it waited for is dropped, a send-and-wait of
    // its own stops.
    void Close(int id);
    // Bytes the client wrote.
    void Feed(int id, std::string_view bytes);
    // What to write to the client now (all of it; the front end keeps what
    // the socket did not take and writes that first).
    std::string TakeOutput(int id);
    // The client is to be closed: at once when it did not read, after its
    // output when it was refused.
    bool Dropped(int id) const;
    bool CloseAfterOutput(int id) const;
    size_t ClientCount() const { return clients_.size(); }

    // Takes the board's text, answers what waited for it, runs out the
    // time limits and the send-and-wait's next line.
    void Step();
    // Milliseconds until Step is due by the clock; -1 when only input or
    // the board's bytes make it due.
    Millis NextStepIn() const;
    // What a remote command is doing, for the window's status line; empty
    // when nothing runs.
    std::string Running() const;

private:
    struct Expect {
        std::string id;  // the request's "id", as JSON; empty: none
        std::regex pattern;
        std::string text;
        Millis deadline = 0;
    };
    struct Client {
        std::string in;
        bool discarding = false;  // inside a line that was too long
        std::string out;
        bool dropped = false;
        bool closeAfterOutput = false;
        bool events = false;
        HeardText heard;
        std::optional<Expect> expect;
    };
    enum class JobKind { Paste, SendWait, XmodemSend, XmodemReceive };
    struct Job {
        JobKind kind;
        int client;
        std::string id;
        std::string file;
        Millis started = 0;
        // send-and-wait
        std::vector<std::pair<int, std::string>> lines;  // file line number, text
        size_t next = 0;
        bool waiting = false;
        Millis deadline = 0;
        Millis lineMs = kDefaultLineMs;
        std::string heard;
        std::regex prompt, error;
        uint32_t ctrlC = 0;
        // transfers
        uint32_t endingSerial = 0;
        bool announced = false;
    };
    struct Request {
        int client;
        std::string id;
        const JsonValue& body;
    };

    void Line(int client, std::string_view line);
    void Handle(const Request& r, const std::string& cmd);
    void Answer(int client, const std::string& json);
    void Ok(int client, const std::string& id, const std::string& members);
    void Ok(const Request& r, const std::string& members = {}) { Ok(r.client, r.id, members); }
    void Fail(int client, const std::string& id, std::string_view code, std::string_view error,
              const std::string& members = {});
    void Fail(const Request& r, std::string_view code, std::string_view error) { Fail(r.client, r.id, code, error); }
    void Event(const std::string& json);
    void Wake();

    void Status(const Request& r);
    void SendText(const Request& r);
    void SendFile(const Request& r);
    void ExpectCmd(const Request& r);
    void ScreenCmd(const Request& r);
    void HistoryCmd(const Request& r);
    void KeyCmd(const Request& r, int vk, bool alt, std::string_view done);
    void ModemLine(const Request& r, bool dtr);
    void Connect(const Request& r);
    // Answers a connect or retake now, or once a connect in progress ends.
    void AnswerConnect(int client, const std::string& id, const std::string& port, bool retake);
    void Release(const Request& r);
    void Retake(const Request& r);
    void Cancel(const Request& r);
    void Transfer(const Request& r, bool send);

    // Whether a request may start a job now; answers it when not.
    bool MayStartJob(const Request& r);
    void StepJob(Millis now);
    void StepSendWait(Millis now);
    void EndJob(bool ok, std::string_view code, const std::string& error, const std::string& members);
    void TakeBoardText();
    void WatchLink();

    Session& session_;
    Clock& clock_;
    Patterns patterns_;
    std::function<void()> wake_;
    std::function<std::string()> picture_;
    std::map<int, Client> clients_;
    int nextId_ = 1;
    std::optional<Job> job_;
    BoardText cleaner_;
    std::string rawPending_;
    std::string eventLine_;
    bool lastOnline_ = false;
    std::optional<Connection> released_;
    struct PendingConnect {
        int client;
        std::string id;
        std::string port;
        bool retake;
    };
    std::optional<PendingConnect> pendingConnect_;
};

}  // namespace vx
