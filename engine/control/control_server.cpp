/*
 * Answers JSON request lines from several clients by driving one window's session, and reports to
 * them what the board sends. Feed cuts the bytes into lines, each is parsed and dispatched, and
 * answers gather in the client's output until TakeOutput fetches them. Work that takes time is
 * only recorded by its request (an expect for each client, one job and one pending connect for the
 * whole server) and finished by later calls of Step, which NextStepIn schedules. The session's
 * listener merely stores the board's bytes; Step cleans them and gives them to the clients, the
 * job and the event lines.
 */
#include "control/control_server.h"

#include <algorithm>
#include <cmath>

#include "common/platform_files.h"
#include "control/json.h"
#include "input/key_codes.h"
#include "serial/serial_port.h"
#include "transfer/prepare_text.h"
#include "transfer/transfer_announcements.h"

namespace vx {

namespace {

// The id as JSON text, ready to be put into a reply: 7 gives 7 and "a" gives "a" with its quotes.
// Only whole numbers below 1e15 are taken, which a double holds exactly; 1.5 or an object gives an
// empty text, and the reply then carries no id.
std::string IdText(const JsonValue& body) {
    const JsonValue* id = body.Find("id");
    if (!id) return {};
    if (id->IsString()) return JsonQuote(id->Str());
    if (id->IsNumber() && std::abs(id->Num()) < 1e15 && id->Num() == std::floor(id->Num()))
        return std::to_string(static_cast<int64_t>(id->Num()));
    return {};
}

// A member of another type counts as absent. The pointer goes into body and is good only as long
// as body lives.
const std::string* StringArg(const JsonValue& body, std::string_view key) {
    const JsonValue* v = body.Find(key);
    return v && v->IsString() ? &v->Str() : nullptr;
}

// Seconds given as a number, in milliseconds; fallback when absent;
// nothing when not a number in 0..limit.
std::optional<Millis> SecondsArg(const JsonValue& body, std::string_view key, Millis fallback) {
    // Absent and wrong are kept apart: an absent member gives the fallback, while -1 or "5" in
    // quotes gives nothing, so the caller can refuse it. 2.5 becomes 2500.
    const JsonValue* v = body.Find(key);
    if (!v) return fallback;
    if (!v->IsNumber() || v->Num() < 0 || v->Num() * 1000 > static_cast<double>(ControlServer::kMaxWaitMs))
        return std::nullopt;
    return static_cast<Millis>(v->Num() * 1000);
}

// A value that is no boolean gives the fallback, so "wait":1 does not turn wait on.
bool BoolArg(const JsonValue& body, std::string_view key, bool fallback) {
    const JsonValue* v = body.Find(key);
    return v && v->IsBool() ? v->Truth() : fallback;
}

// Cuts the blanks that fill a row on the right. A wholly blank row becomes empty, which HistoryCmd
// relies on to find the end of the screen's text.
std::string RowText(std::string_view row) {
    const size_t end = row.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : row.substr(0, end + 1));
}

// At most one decimal, cut and not rounded: 10000 gives "10", 2500 gives "2.5", 2050 gives "2.0".
std::string SecondsText(Millis ms) {
    std::string s = std::to_string(ms / 1000);
    if (ms % 1000 != 0) s += "." + std::to_string(ms % 1000 / 100);
    return s;
}

bool SafeSearch(const std::string& text, const std::regex& pattern) {
    try {
        // The standard search may throw while it matches, even with a pattern that compiled, and a
        // single line must not end the step that called it.
        return std::regex_search(text, pattern);
    } catch (const std::regex_error&) {
        return false;  // too complex for this line: no match
    }
}

}  // namespace

ControlServer::ControlServer(Session& session, Clock& clock) : session_(session), clock_(clock) {
    session_.Remote().SetListener([this](std::span<const uint8_t> bytes) {
        // Only collects: cleaning, matching and answering wait for Step, which Wake asks for.
        rawPending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        Wake();
    });
    // Starting from the present state keeps the first Step from reporting a link event when
    // nothing has changed.
    lastOnline_ = session_.Link().Online();
}

ControlServer::~ControlServer() {
    // The listener holds a pointer to this object, so it has to be taken out before the object
    // goes.
    session_.Remote().SetListening(false);
    session_.Remote().SetListener({});
}

void ControlServer::SetPatterns(const Patterns& patterns) {
    // A pattern that does not compile is replaced by the default, so what patterns_ holds from
    // here can be compiled again by SendFile. The case rule is the same in both places: the prompt
    // minds case, the error pattern does not.
    std::string error;
    patterns_.prompt =
        CompilePattern(patterns.prompt, false, error) ? patterns.prompt : std::string(kDefaultPromptPattern);
    patterns_.error = CompilePattern(patterns.error, true, error) ? patterns.error : std::string(kDefaultErrorPattern);
}

void ControlServer::Wake() {
    if (wake_) wake_();
}

int ControlServer::Open() {
    const int id = nextId_++;
    // The client is entered before the count is checked, so one too many still has an output to
    // carry the refusal. It is closed once that is sent, and Feed ignores whatever it asks.
    Client& c = clients_[id];
    if (clients_.size() > kMaxClients) {
        c.out = JsonObject()
                    .Add("ok", false)
                    .Add("error", "too many clients: " + std::to_string(kMaxClients) + " are connected")
                    .Add("code", "busy")
                    .Text() +
                "\n";
        c.closeAfterOutput = true;
    }
    session_.Remote().SetListening(true);
    return id;
}

void ControlServer::Close(int id) {
    // A pending connect may still name this client; Step checks for that before it answers.
    clients_.erase(id);
    if (job_ && job_->client == id) {
        // Nobody hears the verdict: the line-by-line send stops; a paste or
        // a transfer goes on as the window's own.
        if (job_->kind == JobKind::SendWait) {
            session_.Status().Note("remote send of " + job_->file + " stopped: its client went away");
            job_.reset();
        } else {
            // Client 0 stands for nobody: EndJob then ends the job without an answer.
            job_->client = 0;
        }
    }
    if (clients_.empty()) session_.Remote().SetListening(false);
}

bool ControlServer::Dropped(int id) const {
    const auto it = clients_.find(id);
    // An id that is not known counts as dropped, so the caller stops serving it.
    return it == clients_.end() || it->second.dropped;
}

bool ControlServer::CloseAfterOutput(int id) const {
    const auto it = clients_.find(id);
    return it != clients_.end() && it->second.closeAfterOutput;
}

std::string ControlServer::TakeOutput(int id) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return {};
    return std::exchange(it->second.out, {});
}

void ControlServer::Answer(int client, const std::string& json) {
    // The one place where replies and events are queued. An unknown or dropped client is passed
    // over, so callers need not check.
    const auto it = clients_.find(client);
    if (it == clients_.end() || it->second.dropped) return;
    Client& c = it->second;
    // A client that does not read its answers is not kept (nor its backlog).
    if (c.out.size() + json.size() + 1 > kMaxQueued) {
        // The entry is only marked, not erased: Event and Step call this while they loop over
        // clients_, and erasing the current entry would break their loops.
        c.dropped = true;
        c.out.clear();
        return;
    }
    c.out += json;
    c.out.push_back('\n');
    Wake();
}

void ControlServer::Ok(int client, const std::string& id, const std::string& members) {
    // id and members are JSON text already and go in as they are; members has no braces around it.
    // An empty one is left out.
    std::string json = "{\"ok\":true";
    if (!id.empty()) json += ",\"id\":" + id;
    if (!members.empty()) json += "," + members;
    Answer(client, json + "}");
}

void ControlServer::Fail(int client, const std::string& id, std::string_view code, std::string_view error,
                         const std::string& members) {
    // The code is the fixed word a program decides by, as ExitStatusOf does; error is the sentence
    // for people.
    std::string json = "{\"ok\":false";
    if (!id.empty()) json += ",\"id\":" + id;
    json += ",\"error\":" + JsonQuote(error) + ",\"code\":" + JsonQuote(code);
    if (!members.empty()) json += "," + members;
    Answer(client, json + "}");
}

void ControlServer::Event(const std::string& json) {
    for (auto& [id, c] : clients_)
        if (c.events) Answer(id, json);
}

// ------------------------------------------------------------- requests

void ControlServer::Feed(int id, std::string_view bytes) {
    // Bytes arrive in pieces of any size, and what follows the last newline waits in the client's
    // in. Fed "ab\ncd", it handles "ab" and keeps "cd" for the next call.
    auto it = clients_.find(id);
    if (it == clients_.end() || it->second.closeAfterOutput) return;
    while (!bytes.empty()) {
        Client& c = clients_.at(id);
        const size_t nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
        // A line of exactly kMaxLine bytes still passes. A longer one is refused once, and the
        // rest of it is skipped up to its newline, even over several calls, so its tail is not
        // taken for a new request.
        if (!c.discarding && c.in.size() + piece.size() > kMaxLine) {
            c.discarding = true;
            c.in.clear();
            Fail(id, {}, "usage", "request line longer than " + std::to_string(kMaxLine) + " bytes; refused");
        }
        if (!c.discarding) c.in.append(piece);
        if (nl == std::string_view::npos) return;
        if (c.discarding) {
            c.discarding = false;
            continue;
        }
        // Taken out before it is handled, so the client's buffer is empty again whatever the
        // request does.
        std::string line = std::exchange(c.in, {});
        Line(id, line);
        // The request may have closed the client (none does today) or
        // overflowed it.
        if (clients_.find(id) == clients_.end() || clients_.at(id).dropped) return;
    }
}

void ControlServer::Line(int client, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) return;  // blank lines are no requests
    std::string error;
    const std::optional<JsonValue> body = ParseJson(line, error);
    // No id can be read from a line that does not parse, so these two refusals go out without one.
    if (!body) return Fail(client, {}, "usage", "bad JSON: " + error);
    if (!body->IsObject()) return Fail(client, {}, "usage", "a request is one JSON object");
    const Request r{client, IdText(*body), *body};
    const std::string* cmd = StringArg(*body, "cmd");
    if (!cmd) return Fail(r, "usage", "the request has no \"cmd\" string");
    Handle(r, *cmd);
}

void ControlServer::Handle(const Request& r, const std::string& cmd) {
    if (cmd == "status") return Status(r);
    if (cmd == "send-text") return SendText(r);
    if (cmd == "send-file") return SendFile(r);
    if (cmd == "expect") return ExpectCmd(r);
    if (cmd == "screen") return ScreenCmd(r);
    if (cmd == "history") return HistoryCmd(r);
    if (cmd == "break") return KeyCmd(r, 'B', true, "break");
    if (cmd == "dtr") return ModemLine(r, true);
    if (cmd == "rts") return ModemLine(r, false);
    if (cmd == "connect") return Connect(r);
    if (cmd == "disconnect") {
        // An explicit disconnect also forgets a release, so a later retake does not open the port
        // again. It succeeds when the link is down already.
        released_.reset();
        if (session_.Link().Online()) session_.Link().Disconnect();
        return Ok(r);
    }
    if (cmd == "release") return Release(r);
    if (cmd == "retake") return Retake(r);
    if (cmd == "cancel") return Cancel(r);
    if (cmd == "xmodem-send") return Transfer(r, true);
    if (cmd == "xmodem-receive") return Transfer(r, false);
    if (cmd == "events") {
        clients_.at(r.client).events = BoolArg(r.body, "on", true);
        return Ok(r);
    }
    Fail(r, "usage", "unknown command \"" + cmd + "\"");
}

void ControlServer::Status(const Request& r) {
    // Baud, format and flow are given only while online. When several states hold at once, online
    // comes before connecting and connecting before waiting.
    const LinkFacts f = session_.Remote().Link();
    JsonObject o;
    o.Add("link", f.online ? "online" : f.connecting ? "connecting" : f.waiting ? "waiting" : "offline");
    o.Add("port", f.port);
    if (f.online) {
        o.Add("baud", int64_t{f.baud});
        o.Add("format", f.format);
        o.Add("flow", FlowControlName(f.flow));
    }
    o.Add("last-port", f.lastPort);
    o.Add("released", released_.has_value());
    const std::string running = Running();
    o.Add("running", running.empty() ? "idle" : running);
    o.Add("pasting", f.pasting);
    o.Add("transfer", f.transfer);
    o.Add("clients", static_cast<int64_t>(clients_.size()));
    o.Add("note", session_.Remote().NoteText());
    std::string members = o.Text();
    // Ok adds its own braces, so the object's outer pair is cut off: {"a":1} becomes "a":1.
    Ok(r, members.substr(1, members.size() - 2));
}

std::string ControlServer::Running() const {
    if (!job_) return {};
    switch (job_->kind) {
        case JobKind::Paste: return "send-file";
        case JobKind::SendWait: return "send-file (wait)";
        case JobKind::XmodemSend: return "xmodem-send";
        case JobKind::XmodemReceive: return "xmodem-receive";
    }
    return {};
}

// As typed: each character through the key path, a line end as Enter
// (which sends what "Enter sends" says).
void ControlServer::SendText(const Request& r) {
    // All refusals come before the first key, so "nothing was sent" is true whenever it is said.
    const std::string* text = StringArg(r.body, "text");
    if (!text) return Fail(r, "usage", "send-text needs \"text\"");
    if (text->size() > kMaxSendText)
        return Fail(r, "usage",
                    "send-text takes at most " + std::to_string(kMaxSendText) + " bytes; send-file sends more");
    const LinkFacts f = session_.Remote().Link();
    if (!f.online) return Fail(r, "offline", "offline: nothing was sent");
    if (f.pasting || f.transfer) return Fail(r, "busy", "a paste or a transfer is running: nothing was sent");
    KeyTranslator& keys = session_.Keys();
    for (size_t i = 0; i < text->size(); ++i) {
        const auto ch = static_cast<uint8_t>((*text)[i]);
        if (ch == '\r' || ch == '\n') {
            // CR LF is one Enter; without this step the board would get two.
            if (ch == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') ++i;
            // When the key path does not take Enter, it goes in as a character.
            if (!keys.KeyDown(vk::kReturn, {})) keys.KeyPress('\r');
            keys.KeyUp(vk::kReturn, {});
        } else {
            keys.KeyPress(ch);
        }
    }
    // Counts the request's bytes, line ends included: "ab\r\n" reports 4 although three keys were
    // pressed.
    Ok(r, "\"bytes\":" + std::to_string(text->size()));
}

bool ControlServer::MayStartJob(const Request& r) {
    // On false the refusal has been sent already, so the caller just returns. One job runs at a
    // time for all clients, and a paste or transfer begun in the window blocks it too.
    const LinkFacts f = session_.Remote().Link();
    if (!f.online) {
        Fail(r, "offline", "offline: connect first");
        return false;
    }
    if (job_ || f.pasting || f.transfer) {
        Fail(r, "busy",
             "busy: " + (job_ ? Running() : std::string(f.pasting ? "a paste" : "a transfer")) + " is running");
        return false;
    }
    return true;
}

void ControlServer::SendFile(const Request& r) {
    // Options, patterns and the file are checked before job_ is set, so a refused request leaves
    // no half-started job. Success is not answered here: EndJob does that when the job is over.
    const std::string* given = StringArg(r.body, "file");
    if (!given) return Fail(r, "usage", "send-file needs \"file\"");
    // Notes and answers name it as the system writes paths.
    const std::string native = NativePath(*given);
    const std::string* file = &native;
    const bool wait = BoolArg(r.body, "wait", false);
    const std::optional<Millis> lineMs = SecondsArg(r.body, "line-timeout", kDefaultLineMs);
    if (!lineMs) return Fail(r, "usage", "\"line-timeout\" is a number of seconds up to 3600");
    Job job{};
    job.kind = wait ? JobKind::SendWait : JobKind::Paste;
    job.client = r.client;
    job.id = r.id;
    job.file = *file;
    job.started = clock_.Now();
    job.lineMs = *lineMs;
    std::string error;
    if (wait) {
        const std::string* prompt = StringArg(r.body, "prompt");
        const std::string* errorPattern = StringArg(r.body, "error");
        // A pattern in the request comes before the configured one and holds for this job only.
        const auto p = CompilePattern(prompt ? *prompt : patterns_.prompt, false, error);
        if (!p) return Fail(r, "usage", "prompt: " + error);
        const auto e = CompilePattern(errorPattern ? *errorPattern : patterns_.error, true, error);
        if (!e) return Fail(r, "usage", "error: " + error);
        job.prompt = *p;
        job.error = *e;
    }
    std::string raw;
    // For a paste this only shows that the file can be read, since PasteFile is given the path.
    // The send with wait takes its lines from raw.
    if (!ReadTextFileLines(*file, raw)) return Fail(r, "failed", "cannot read " + *file);
    if (!MayStartJob(r)) return;
    if (!wait) {
        if (!session_.Remote().PasteFile(*file)) return Fail(r, "failed", *file + " has nothing to send");
        session_.Status().Note("remote: pasting " + *file);
        job_ = std::move(job);
        return;
    }
    // The lines as the paste would send them, numbered as in the file.
    const std::string text = PrepareText(raw, false, false);
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t cr = text.find('\r', at);
        const size_t end = cr == std::string::npos ? text.size() : cr;
        ++number;
        std::string line = text.substr(at, end - at);
        if (!line.empty()) job.lines.emplace_back(number, std::move(line));
        at = end + 1;
    }
    if (job.lines.empty()) return Fail(r, "failed", *file + " has nothing to send");
    // Kept for comparison: StepSendWait takes any change of this value as a stop from the window.
    job.ctrlC = session_.Remote().CtrlCTyped();
    job_ = std::move(job);
    // Sends the first line now and not only at the next Step.
    StepJob(clock_.Now());
}

void ControlServer::ExpectCmd(const Request& r) {
    const std::string* pattern = StringArg(r.body, "pattern");
    if (!pattern) return Fail(r, "usage", "expect needs \"pattern\"");
    const std::optional<Millis> ms = SecondsArg(r.body, "timeout", kDefaultExpectMs);
    if (!ms) return Fail(r, "usage", "\"timeout\" is a number of seconds up to 3600");
    std::string error;
    auto re = CompilePattern(*pattern, BoolArg(r.body, "ignore-case", false), error);
    if (!re) return Fail(r, "usage", error);
    Client& c = clients_.at(r.client);
    // A client has room for one waiting expect; a second would replace the first, which would then
    // go unanswered.
    if (c.expect) return Fail(r, "busy", "an expect of this client is waiting already");
    if (BoolArg(r.body, "fresh", false)) c.heard.Clear();
    // The mark of lines already looked at belongs to the previous pattern; without this, older
    // lines that fit the new one would be skipped.
    c.heard.Restart();
    if (auto line = c.heard.Match(*re)) return Ok(r, "\"line\":" + JsonQuote(*line));
    // With a timeout of 0 the deadline is now, so the next Step answers: a match if one has come
    // by then, else the time limit.
    c.expect = Expect{r.id, std::move(*re), *pattern, clock_.Now() + *ms};
    if (*ms > 0) session_.Status().Note("remote: waiting for " + *pattern);
}

void ControlServer::ScreenCmd(const Request& r) {
    const ScreenFacet& screen = session_.Screen();
    std::vector<std::string> rows;
    for (int row = 0; row < kRows; ++row) rows.push_back(RowText(screen.Surface().GridRow(row)));
    std::string members = "\"rows\":" + JsonStringArray(rows) +
                          ",\"cursor\":{\"col\":" + std::to_string(screen.Text().CursorCol) +
                          ",\"row\":" + std::to_string(screen.Text().CursorRow) + "}";
    if (BoolArg(r.body, "png", false)) {
        // The picture comes from a callback that may not be set; an empty result means the same,
        // and the whole request then fails.
        const std::string png = picture_ ? picture_() : std::string();
        if (png.empty()) return Fail(r, "failed", "no picture of the screen here");
        members += ",\"png\":\"" + Base64(png) + "\"";
    }
    Ok(r, members);
}

void ControlServer::HistoryCmd(const Request& r) {
    const JsonValue* n = r.body.Find("lines");
    int lines = 100;
    if (n) {
        if (!n->IsNumber() || n->Num() < 0 || n->Num() > kMaxHistoryLines)
            return Fail(r, "usage", "\"lines\" is a number up to " + std::to_string(kMaxHistoryLines));
        lines = static_cast<int>(n->Num());
    }
    // The rows that left the screen, then the screen's, the blank rows at
    // its bottom left out.
    const History& h = session_.Screen().HistoryView();
    const TextSurface& s = session_.Screen().Surface();
    int screenRows = kRows;
    while (screenRows > 0 && RowText(s.GridRow(screenRows - 1)).empty()) --screenRows;
    const int total = h.Size() + screenRows;
    std::vector<std::string> out;
    // One index runs over both parts. With 200 history rows, 10 rows in use on the screen and 100
    // asked for, i goes from 110 to 209: 90 rows of history, then the screen's rows 0 to 9. Asking
    // for more than there is starts at 0.
    for (int i = std::max(0, total - lines); i < total; ++i)
        out.push_back(i < h.Size() ? RowText(h.RowText(i)) : RowText(s.GridRow(i - h.Size())));
    Ok(r, "\"lines\":" + JsonStringArray(out));
}

// The hot key's own path: the same note tells what became of it.
void ControlServer::KeyCmd(const Request& r, int vk, bool alt, std::string_view done) {
    // done is used only for this refusal. After the key, success or failure is told by the note
    // alone, and the answer is ok either way.
    if (!session_.Link().Online()) return Fail(r, "offline", std::string(done) + " not sent: offline");
    Modifiers mods;
    mods.alt = alt;
    session_.Keys().KeyUp(vk, mods);
    Ok(r, "\"note\":" + JsonQuote(session_.Remote().NoteText()));
}

void ControlServer::ModemLine(const Request& r, bool dtr) {
    // Unlike other switches this one has no default, so a missing "on" is refused instead of
    // guessed.
    const JsonValue* on = r.body.Find("on");
    if (!on || !on->IsBool())
        return Fail(r, "usage", std::string(dtr ? "dtr" : "rts") + " needs \"on\": true or false");
    // Alt+1/2 switch DTR on/off, Alt+3/4 RTS.
    const int key = dtr ? (on->Truth() ? '1' : '2') : (on->Truth() ? '3' : '4');
    Modifiers mods;
    mods.alt = true;
    session_.Keys().KeyUp(key, mods);
    const std::string& note = session_.Remote().NoteText();
    // Failure is recognised by the note's wording, so a change of that text where it is written
    // has to be made here too.
    if (note.find("not set") != std::string::npos) return Fail(r, "failed", note);
    Ok(r, "\"note\":" + JsonQuote(note));
}

void ControlServer::Connect(const Request& r) {
    // An open link is left alone even when the request names another port; "already" tells the
    // client so.
    if (session_.Link().Online()) return Ok(r, "\"already\":true");
    const LinkFacts f = session_.Remote().Link();
    // Another connect would stop this one (as Ctrl+Space does).
    if (f.connecting) return Fail(r, "busy", "busy: connecting to " + f.port);
    // Starts from the last connection, with 38400 and 8-N-1 where none is remembered; each member
    // given replaces its own part only.
    Connection c{f.lastPort, f.lastBaud > 0 ? f.lastBaud : 38400, f.lastFormat.empty() ? "8-N-1" : f.lastFormat,
                 f.lastFlow};
    if (const std::string* port = StringArg(r.body, "port")) c.port = *port;
    if (const JsonValue* baud = r.body.Find("baud")) {
        if (!baud->IsNumber() || baud->Num() < 1 || baud->Num() > 1e8)
            return Fail(r, "usage", "\"baud\" is a line rate");
        c.baud = static_cast<int32_t>(baud->Num());
    }
    if (const std::string* format = StringArg(r.body, "format")) c.format = *format;
    if (const std::string* flow = StringArg(r.body, "flow")) {
        const auto parsed = ParseFlowControl(*flow);
        if (!parsed) return Fail(r, "usage", "\"flow\" is none, rts-cts or xon-xoff");
        c.flow = *parsed;
    }
    if (c.port.empty()) return Fail(r, "usage", "no port remembered: give \"port\"");
    // Reset only after the last check, so a refused connect leaves an earlier release ready for
    // retake.
    released_.reset();
    session_.Link().ConnectTo(c);
    AnswerConnect(r.client, r.id, c.port, false);
}

// A network port connects in the background: the answer waits for its end.
void ControlServer::AnswerConnect(int client, const std::string& id, const std::string& port, bool retake) {
    // Called right after ConnectTo, and again by Step when a background connect has ended. The
    // client's number and id are stored, as the request itself is gone by then.
    if (session_.Remote().Link().connecting) {
        pendingConnect_ = PendingConnect{client, id, port, retake};
        return;
    }
    if (!session_.Link().Online())
        return Fail(client, id, "failed", port + (retake ? " did not open again" : " did not open"));
    // Forgotten only on success, so a retake that did not open can be tried again.
    if (retake) released_.reset();
    Ok(client, id, "\"port\":" + JsonQuote(port));
}

void ControlServer::Release(const Request& r) {
    const LinkFacts f = session_.Remote().Link();
    if (!f.online) return Fail(r, "offline", "no port is open to release");
    if (job_) return Fail(r, "busy", "busy: " + Running() + " is running");
    // Everything needed to open the port again is stored before the link goes down.
    released_ = Connection{f.port, f.baud, f.format, f.flow};
    session_.Link().Disconnect();
    session_.Status().Note("released " + f.port + " for another program",
                           "a remote retake (or CONNECT) opens it again");
    Ok(r, "\"port\":" + JsonQuote(f.port));
}

void ControlServer::Retake(const Request& r) {
    if (session_.Link().Online()) return Ok(r, "\"already\":true");
    if (!released_) return Fail(r, "usage", "nothing was released");
    if (session_.Remote().Link().connecting)
        return Fail(r, "busy", "busy: connecting to " + session_.Remote().Link().port);
    // A copy is needed: AnswerConnect resets released_ and uses the port's name after that.
    const Connection c = *released_;
    session_.Link().ConnectTo(c);
    AnswerConnect(r.client, r.id, c.port, true);
}

void ControlServer::Cancel(const Request& r) {
    int cancelled = 0;
    // Ends this client's own expect, but the job whichever client started it. The cancelled
    // requests get their own answers; the last Ok tells how many were stopped, 0 when nothing was
    // running.
    Client& c = clients_.at(r.client);
    if (c.expect) {
        Fail(r.client, c.expect->id, "cancelled", "cancelled");
        c.expect.reset();
        ++cancelled;
    }
    if (job_) {
        ++cancelled;
        if (job_->kind == JobKind::SendWait) {
            const int line = job_->lines[job_->next ? job_->next - 1 : 0].first;
            EndJob(false, "cancelled", "cancelled at line " + std::to_string(line), "\"line\":" + std::to_string(line));
        } else {
            // The paste ends at once, a transfer at its next step; the
            // job's own answer follows from there.
            session_.Remote().CancelRunning();
        }
    } else if (session_.Remote().Link().pasting || session_.Remote().Link().transfer) {
        session_.Remote().CancelRunning();
        ++cancelled;
    }
    Ok(r, "\"cancelled\":" + std::to_string(cancelled));
}

void ControlServer::Transfer(const Request& r, bool send) {
    const std::string* given = StringArg(r.body, "file");
    if (!given) return Fail(r, "usage", std::string(send ? "xmodem-send" : "xmodem-receive") + " needs \"file\"");
    const std::string native = NativePath(*given);
    const std::string* file = &native;
    // The contents are not used; reading them shows before anything starts that the file is there.
    std::string probe;
    if (send && !ReadTextFileLines(*file, probe)) return Fail(r, "failed", "cannot read " + *file);
    if (!MayStartJob(r)) return;
    Job job{};
    job.kind = send ? JobKind::XmodemSend : JobKind::XmodemReceive;
    job.client = r.client;
    job.id = r.id;
    job.file = *file;
    job.started = clock_.Now();
    // Noted before the key, so that an ending with another serial must belong to a later transfer.
    // The file name and job_ are set before the key for the same reason: the key may start things
    // at once.
    job.endingSerial = session_.Remote().LastTransferEnding().serial;
    session_.Remote().UseTransferFile(*file);
    job_ = std::move(job);
    // F11 / F12, as the window's key: the board still has to announce.
    session_.Keys().KeyUp(send ? vk::kF11 : vk::kF12, {});
}

// ------------------------------------------------------------------ steps

void ControlServer::Step() {
    const Millis now = clock_.Now();
    // A link that came up is told before its first lines, one that went
    // down after its last.
    if (session_.Link().Online() && !lastOnline_) WatchLink();
    TakeBoardText();
    WatchLink();
    for (auto& [id, c] : clients_) {
        if (!c.expect) continue;
        // The match comes before the deadline, so a line that arrived in time wins even when this
        // step runs late.
        if (auto line = c.heard.Match(c.expect->pattern)) {
            Ok(id, c.expect->id, "\"line\":" + JsonQuote(*line));
            c.expect.reset();
        } else if (now >= c.expect->deadline) {
            // Moved out so that the expect is gone before its answer is queued, while its id and
            // text can still be used.
            const Expect e = std::move(*c.expect);
            c.expect.reset();
            Fail(id, e.id, "timeout", "time limit: nothing the board sent matched " + e.text);
        }
    }
    StepJob(now);
    if (pendingConnect_ && !session_.Remote().Link().connecting) {
        const PendingConnect p = std::move(*pendingConnect_);
        pendingConnect_.reset();
        if (clients_.count(p.client)) AnswerConnect(p.client, p.id, p.port, p.retake);
    }
}

Millis ControlServer::NextStepIn() const {
    // Milliseconds until Step is wanted, or -1 when nothing waits on time. With an expect due in
    // 3000 ms and a paste running it gives 20; a deadline already past gives 0.
    const Millis now = clock_.Now();
    Millis next = -1;
    const auto soonest = [&](Millis at) {
        const Millis in = std::max<Millis>(at - now, 0);
        next = next < 0 ? in : std::min(next, in);
    };
    for (const auto& [id, c] : clients_)
        if (c.expect) soonest(c.expect->deadline);
    if (pendingConnect_) soonest(now + 20);
    if (job_) {
        // Pastes and transfers are watched for their end; a send-and-wait
        // for its time limit and Ctrl+C.
        soonest(now + (job_->kind == JobKind::SendWait ? 50 : 20));
        if (job_->kind == JobKind::SendWait && job_->waiting) soonest(job_->deadline);
    }
    return next;
}

void ControlServer::TakeBoardText() {
    if (rawPending_.empty()) return;
    // cleaner_ keeps its state between calls, so an escape sequence split over two reads is still
    // left out.
    std::string text;
    cleaner_.Clean({reinterpret_cast<const uint8_t*>(rawPending_.data()), rawPending_.size()}, text);
    rawPending_.clear();
    // Every client hears the text, waiting or not; that is how an expect finds an answer that came
    // before it. The job hears it only while a sent line awaits its prompt.
    for (auto& [id, c] : clients_) c.heard.Append(text);
    if (job_ && job_->kind == JobKind::SendWait && job_->waiting) job_->heard += text;
    // Whole lines as events.
    eventLine_ += text;
    size_t at = 0;
    // Sends "ab" and keeps "cd" when eventLine_ is "ab\ncd". The finished part is erased once,
    // after the loop, as at and nl are offsets into the same string.
    for (size_t nl; (nl = eventLine_.find('\n', at)) != std::string::npos; at = nl + 1)
        Event("{\"event\":\"line\",\"text\":" + JsonQuote(std::string_view(eventLine_).substr(at, nl - at)) + "}");
    eventLine_.erase(0, at);
    if (eventLine_.size() > BoardText::kMaxLine) eventLine_.clear();
}

void ControlServer::WatchLink() {
    const bool online = session_.Link().Online();
    // One event for each change; the second call within a Step finds the state already noted.
    if (online == lastOnline_) return;
    lastOnline_ = online;
    Event(JsonObject().Add("event", "link").Add("online", online).Add("port", session_.Remote().Link().port).Text());
}

void ControlServer::EndJob(bool ok, std::string_view code, const std::string& error, const std::string& members) {
    if (!job_) return;
    // job_ is emptied before the answer, so the server is free again by then. A reference to the
    // old job is dead after this call, which is why the step functions return right away.
    const Job job = std::move(*job_);
    job_.reset();
    if (job.client == 0) return;
    if (ok) Ok(job.client, job.id, members);
    else Fail(job.client, job.id, code, error, members);
}

void ControlServer::StepJob(Millis now) {
    if (!job_) return;
    Job& job = *job_;
    switch (job.kind) {
        case JobKind::Paste:
            // There is no signal for the end of a paste; it is noticed here when Pasting turns
            // false.
            if (session_.Remote().Pasting()) return;
            if (!session_.Link().Online()) return EndJob(false, "failed", "the link went down during the paste", {});
            session_.Status().Note("remote: pasted " + job.file);
            return EndJob(true, {}, {}, "\"file\":" + JsonQuote(job.file));
        case JobKind::SendWait: return StepSendWait(now);
        case JobKind::XmodemSend:
        case JobKind::XmodemReceive: {
            const TransferEnding& e = session_.Remote().LastTransferEnding();
            // The serial is compared before the running state is looked at, so a transfer that
            // began and ended between two steps is still noticed.
            if (e.serial != job.endingSerial) {
                const std::string file = "\"file\":" + JsonQuote(job.file) + ",\"words\":" + JsonQuote(e.words);
                return EndJob(e.ok, "failed", e.words, file);
            }
            if (session_.Remote().Link().transfer) {
                job.announced = true;
                return;
            }
            // The time limit covers only the wait for the board's announcement. Once a transfer
            // has been seen running, only its ending closes the job.
            if (job.announced || now - job.started < kAnnounceWaitMs) return;
            // Takes back the name set by UseTransferFile, as this job will not use it any more.
            session_.Remote().ForgetTransferFile();
            return EndJob(false, "failed",
                          "the board did not answer with " +
                              std::string(AnnouncementFor(job.kind == JobKind::XmodemSend ? TransferKind::Send
                                                                                          : TransferKind::Receive)
                                              .line),
                          {});
        }
    }
}

void ControlServer::StepSendWait(Millis now) {
    // Each call checks the link and Ctrl+C, then judges the answer to the last line, then sends
    // the next one if there was a prompt. While waiting is set, next is at least 1 and next - 1 is
    // the line being answered.
    Job& job = *job_;
    const auto place = [&](size_t i) { return "\"line\":" + std::to_string(job.lines[i].first); };
    if (!session_.Link().Online())
        return EndJob(false, "failed",
                      "the link went down at line " + std::to_string(job.lines[job.next ? job.next - 1 : 0].first),
                      place(job.next ? job.next - 1 : 0));
    if (session_.Remote().CtrlCTyped() != job.ctrlC)
        return EndJob(false, "cancelled", "stopped by Ctrl+C in the window", place(job.next ? job.next - 1 : 0));
    if (job.waiting) {
        const size_t current = job.next - 1;
        const std::string& sent = job.lines[current].second;
        // heard is read from its start each time, since the last line may have grown since the
        // previous step.
        size_t at = 0;
        bool prompted = false;
        while (at <= job.heard.size() && !prompted) {
            const size_t nl = job.heard.find('\n', at);
            const bool complete = nl != std::string::npos;
            const size_t end = complete ? nl : job.heard.size();
            // Nothing is left behind the last newline.
            if (!complete && end == at) break;
            // With "10 A" sent and "> 10 A\nOK\n> " heard, the first line ends in the sent text
            // and is skipped as echo, "OK" is tested for error and prompt, and the unfinished "> "
            // for the prompt only.
            const std::string line = job.heard.substr(at, end - at);
            // The board's echo of the line is not its answer.
            const bool echo = !sent.empty() && line.size() >= sent.size() &&
                              line.compare(line.size() - sent.size(), sent.size(), sent) == 0;
            // Errors are looked for in complete lines only, so the report holds the board's whole
            // message and not its beginning.
            if (!echo && complete && SafeSearch(line, job.error)) {
                session_.Status().Note("remote send of " + job.file + ": the board refused line " +
                                       std::to_string(job.lines[current].first));
                return EndJob(false, "board", "line " + std::to_string(job.lines[current].first) + ": " + line,
                              place(current) + ",\"sent\":" + JsonQuote(sent) + ",\"board\":" + JsonQuote(line));
            }
            // A prompt usually has no line end after it, so the unfinished line counts here. The
            // first match ends the search.
            if (!echo && SafeSearch(line, job.prompt)) prompted = true;
            if (!complete) break;
            at = end + 1;
        }
        if (!prompted) {
            // Checked after the search, so a prompt that has arrived counts even when the time is
            // up.
            if (now >= job.deadline)
                return EndJob(false, "timeout",
                              "line " + std::to_string(job.lines[current].first) + ": no prompt within " +
                                  SecondsText(job.lineMs) + " s",
                              place(current));
            return;
        }
        job.waiting = false;
    }
    // Reached only when the last line has had its prompt too. The number reported is that of lines
    // sent, without the blank ones.
    if (job.next == job.lines.size()) {
        session_.Status().Note("remote: sent " + job.file + ", " + std::to_string(job.lines.size()) + " lines");
        return EndJob(true, {}, {}, "\"lines\":" + std::to_string(job.lines.size()));
    }
    const auto& [number, text] = job.lines[job.next];
    if (!session_.Remote().Send(text + "\r")) return;  // no room yet: the next step tries again
    ++job.next;
    job.waiting = true;
    // Cleared for each line; otherwise the previous prompt would pass as the answer to this one.
    job.heard.clear();
    job.deadline = now + job.lineMs;
    session_.Status().Note("remote: sending " + job.file + ", line " + std::to_string(job.next) + " of " +
                           std::to_string(job.lines.size()));
    Event(JsonObject()
              .Add("event", "progress")
              .Add("cmd", "send-file")
              .Add("line", number)
              .Add("done", static_cast<int64_t>(job.next))
              .Add("of", static_cast<int64_t>(job.lines.size()))
              .Text());
}

}  // namespace vx
