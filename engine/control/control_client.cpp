/*
 * Turns a command line into JSON requests for a running window, and the window's replies into
 * printed text and an exit status. The arguments become Options, these become one or two request
 * lines, and only then is a window looked for, so bad arguments are reported without contacting
 * one. The requests are all written before their replies are read. Reading goes on line by line
 * until the last request is answered, one fails or the connection ends; for events it goes on
 * until the time limit or the end.
 */
#include "control/control_client.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "common/plain_file.h"
#include "control/json.h"
#include "control/local_channel.h"

namespace vx {

namespace {

// The first word is looked up here to tell a control command from other arguments. BuildRequests
// names the words that need something special and sends the rest under their own word, so a word
// added only here goes out as a request without arguments.
constexpr const char* kCommands[] = {
    "--send", "send", "paste",  "type",    "expect",     "status",  "screen", "history",     "events",        "break",
    "dtr",    "rts",  "cancel", "connect", "disconnect", "release", "retake", "xmodem-send", "xmodem-receive"};

bool IsCommandWord(const std::string& word) {
    for (const char* c : kCommands)
        if (word == c) return true;
    return false;
}

// One request's connection: writes lines, reads the replies.
class Channel {
public:
    explicit Channel(std::unique_ptr<LocalConnection> c) : c_(std::move(c)) {}

    // Returns true once the whole line and its newline are handed over. The connection may take a
    // part at a time; at counts what it has taken.
    bool Write(const std::string& line) {
        std::string data = line + "\n";
        size_t at = 0;
        while (at < data.size()) {
            const long n = c_->Write(data.data() + at, data.size() - at);
            if (n < 0) return false;
            // Nothing was accepted this time, so a short wait comes before the next try.
            if (n == 0) c_->WaitReadable(1);
            at += static_cast<size_t>(n);
        }
        return true;
    }
    // The next line, waiting at most ms (negative: no limit); nothing at
    // the time limit or the end (gone then says which).
    std::optional<std::string> ReadLine(int ms) {
        // Buffered input is searched before anything is read: several lines that came in one read
        // are handed out one a call, and complete lines received before the end are still
        // delivered before gone is set. The limit counts from this call.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const size_t nl = in_.find('\n');
            if (nl != std::string::npos) {
                std::string line = in_.substr(0, nl);
                in_.erase(0, nl + 1);
                return line;
            }
            // Without a limit the wait is cut into slices of 1000 ms, repeated for as long as it
            // takes. With one it is what remains: for ms 3000 with 1200 spent, 1800.
            int left = 1000;
            if (ms >= 0) {
                const auto spent =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count();
                // Bytes of an unfinished line stay in in_ for the next call.
                if (spent >= ms) return std::nullopt;
                left = static_cast<int>(ms - spent);
            }
            if (!c_->WaitReadable(left)) continue;
            char buffer[65536];
            const long n = c_->Read(buffer, sizeof buffer);
            if (n < 0) {
                gone = true;
                return std::nullopt;
            }
            in_.append(buffer, static_cast<size_t>(n));
        }
    }
    // Set by ReadLine alone, since an ended connection and a time limit both return nothing.
    bool gone = false;

private:
    std::unique_ptr<LocalConnection> c_;
    // Bytes read but not yet returned; this may be several lines or part of one.
    std::string in_;
};

// An optional left empty means the option was not given; the request then leaves that member out
// and the window uses its own default.
struct Options {
    std::string to;
    bool json = false;
    std::vector<std::string> words;  // the command and its arguments
    // The expect here belongs to type --expect; the expect command has its pattern in words.
    std::optional<std::string> prompt, error, expect;
    std::optional<double> timeout, lineTimeout;
    std::optional<std::string> png;
    bool enter = true;
};

// Options may stand before, between or after the command's words. The first failure sets error and
// ends the parsing.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, so "--prompt --json" makes "--json" the
        // pattern. Advancing i keeps the loop from seeing the value again; a still refers to the
        // option, which the message names.
        const auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        const auto seconds = [&](std::optional<double>& into) {
            const std::string* v = value();
            if (!v) return false;
            try {
                size_t used = 0;
                // stod stops at the first character it cannot use, so used must equal the full
                // length: "5s" gives 1 of 2 and is refused. Text that is no number throws and ends
                // in the same message.
                const double d = std::stod(*v, &used);
                if (used != v->size() || d < 0 || d > 3600) throw std::invalid_argument("range");
                into = d;
                return true;
            } catch (const std::exception&) {
                error = a + " takes seconds from 0 to 3600";
                return false;
            }
        };
        if (a == "--to") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            o.to = *v;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--png") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            o.png = *v;
        } else if (a == "--prompt" || a == "--error" || a == "--expect") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            (a == "--prompt" ? o.prompt : a == "--error" ? o.error : o.expect) = *v;
        } else if (a == "--timeout") {
            if (!seconds(o.timeout)) return std::nullopt;
        } else if (a == "--line-timeout") {
            if (!seconds(o.lineTimeout)) return std::nullopt;
        } else if (a == "--no-enter") {
            o.enter = false;
        } else if (a == "--send" && o.words.empty()) {
            // Stands for the command only as the first word; after another word "--send" is an
            // unknown option.
            o.words.push_back("send");
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            error = "unknown option " + a;
            return std::nullopt;
        } else {
            // A single dash does not make an option, so "type -1" sends "-1"; "--" alone is a word
            // too.
            o.words.push_back(a);
        }
    }
    if (o.words.empty()) {
        error = "no command";
        return std::nullopt;
    }
    return o;
}

// The window is another process with its own working directory, so a relative path has to be
// resolved here, before it is sent.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// The requests for the command; false (error set) on bad arguments.
bool BuildRequests(const Options& o, std::vector<std::string>& requests, std::string& error) {
    // ParseOptions has made sure there is a first word. Requests are added only after the
    // arguments have passed, so a false return adds none.
    const std::string& cmd = o.words[0];
    const size_t argc = o.words.size() - 1;
    // Accepts lo to hi arguments, both included, and words the error otherwise: send with none
    // gives "send takes 1 argument".
    const auto want = [&](size_t lo, size_t hi) {
        if (argc >= lo && argc <= hi) return true;
        error = cmd + (hi == 0    ? " takes no arguments"
                       : lo == hi ? " takes " + std::to_string(lo) + " argument"
                                  : " takes at most " + std::to_string(hi) + " arguments");
        return false;
    };
    JsonObject r;
    r.Add("id", 1);
    if (cmd == "send" || cmd == "paste") {
        if (!want(1, 1)) return false;
        // Both words are one request; wait makes the window send line by line and watch the
        // answers instead of pasting.
        r.Add("cmd", "send-file").Add("file", Absolute(o.words[1])).Add("wait", cmd == "send");
        if (o.prompt) r.Add("prompt", *o.prompt);
        if (o.error) r.Add("error", *o.error);
        if (o.lineTimeout) r.Add("line-timeout", *o.lineTimeout);
    } else if (cmd == "type") {
        if (!want(1, 1)) return false;
        r.Add("cmd", "send-text").Add("text", o.words[1] + (o.enter ? "\n" : ""));
        if (o.expect) {
            // The channel keeps what the board sent since this client
            // connected, so the answer is heard even before the expect.
            JsonObject e;
            // Two requests mean two replies: RunControlCommand only counts the first and prints
            // the second, which holds the matched line.
            e.Add("id", 2).Add("cmd", "expect").Add("pattern", *o.expect);
            if (o.timeout) e.Add("timeout", *o.timeout);
            requests.push_back(r.Text());
            requests.push_back(e.Text());
            return true;
        }
    } else if (cmd == "expect") {
        if (!want(1, 1)) return false;
        r.Add("cmd", "expect").Add("pattern", o.words[1]);
        if (o.timeout) r.Add("timeout", *o.timeout);
    } else if (cmd == "history") {
        if (!want(0, 1)) return false;
        r.Add("cmd", "history");
        if (argc == 1) {
            try {
                r.Add("lines", static_cast<int64_t>(std::stoul(o.words[1])));
            } catch (const std::exception&) {
                error = "history takes a number of lines";
                return false;
            }
        }
    } else if (cmd == "dtr" || cmd == "rts") {
        if (!want(1, 1)) return false;
        if (o.words[1] != "on" && o.words[1] != "off") {
            error = cmd + " takes on or off";
            return false;
        }
        r.Add("cmd", cmd).Add("on", o.words[1] == "on");
    } else if (cmd == "connect") {
        if (!want(0, 1)) return false;
        r.Add("cmd", "connect");
        if (argc == 1) r.Add("port", o.words[1]);
    } else if (cmd == "xmodem-send" || cmd == "xmodem-receive") {
        if (!want(1, 1)) return false;
        r.Add("cmd", cmd).Add("file", Absolute(o.words[1]));
    } else if (cmd == "screen") {
        if (!want(0, 0)) return false;
        r.Add("cmd", "screen");
        if (o.png) r.Add("png", true);
    } else if (cmd == "events") {
        if (!want(0, 0)) return false;
        r.Add("cmd", "events").Add("on", true);
    } else if (IsCommandWord(cmd)) {
        // The words left here, such as status, break and release, take no arguments and have the
        // same name in the window.
        if (!want(0, 0)) return false;
        r.Add("cmd", cmd);
    } else {
        error = "unknown command " + cmd;
        return false;
    }
    requests.push_back(r.Text());
    return true;
}

// The window to talk to: the one given by --to (its port or its socket),
// else the only one, else the only one online.
std::unique_ptr<Channel> FindWindow(const std::string& to, std::ostream& err, int& status) {
    // Returns the connection with its ownership, or null with status set and the reason written to
    // err. Channels that do not connect, do not answer or report no port are passed over, so one
    // dead address does not stop the search.
    struct Found {
        std::unique_ptr<Channel> channel;
        std::string port;
        bool online;
    };
    std::vector<Found> windows;
    for (const std::string& address : ListChannels()) {
        std::string error;
        auto c = ConnectLocal(address, error);
        if (!c) continue;
        auto channel = std::make_unique<Channel>(std::move(c));
        // An address is matched before the probe, so this window is not asked for its status
        // first.
        if (!to.empty() && address == to) return channel;
        if (!channel->Write(R"({"cmd":"status","id":0})")) continue;
        // Each window gets at most 3 seconds, so a hanging one delays the command but does not
        // block it.
        const auto line = channel->ReadLine(3000);
        std::string parseError;
        const auto reply = line ? ParseJson(*line, parseError) : std::nullopt;
        if (!reply || !reply->Find("port")) continue;
        const JsonValue* link = reply->Find("link");
        const bool online = link && link->IsString() && link->Str() == "online";
        windows.push_back({std::move(channel), reply->Find("port")->Str(), online});
    }
    if (!to.empty()) {
        for (Found& w : windows)
            if (w.port == to) return std::move(w.channel);
        err << "vexilon64: no window has " << to << " open\n";
        status = kExitNoWindow;
        return nullptr;
    }
    if (windows.empty()) {
        err << "vexilon64: no Vexilon64 window is running (start one first)\n";
        status = kExitNoWindow;
        return nullptr;
    }
    // A lone window is taken even when it is offline; otherwise connect could not reach it.
    if (windows.size() == 1) return std::move(windows[0].channel);
    Found* online = nullptr;
    int count = 0;
    for (Found& w : windows)
        if (w.online) {
            online = &w;
            ++count;
        }
    // Of three windows with one online, that one is taken; with none or two online the user has to
    // choose.
    if (count == 1) return std::move(online->channel);
    err << "vexilon64: " << windows.size() << " windows are running; choose one with --to PORT\n";
    status = kExitUsage;
    return nullptr;
}

// False when the picture asked for could not be written.
bool PrintReply(const JsonValue& reply, const std::string& line, const Options& o, std::ostream& out) {
    // The picture is written first, also with --json, so a failure here leaves nothing printed.
    if (o.png) {
        const JsonValue* png = reply.Find("png");
        const auto bytes = png && png->IsString() ? FromBase64(png->Str()) : std::nullopt;
        if (!bytes || !WriteWholeFile(*o.png, *bytes)) return false;
    }
    if (o.json) {
        out << line << "\n";
        return true;
    }
    const std::string& cmd = o.words[0];
    const auto printLines = [&](const char* key) {
        if (const JsonValue* rows = reply.Find(key))
            for (const JsonValue& row : rows->Items()) out << row.Str() << "\n";
    };
    // The command is looked at before the keys because the keys differ in meaning: "lines" is an
    // array for history and a count for send. Replies with none of these keys, such as the note
    // after break, print nothing.
    if (cmd == "screen") printLines("rows");
    else if (cmd == "history") printLines("lines");
    else if (const JsonValue* matched = reply.Find("line"); matched && matched->IsString())
        out << matched->Str() << "\n";
    else if (cmd == "status") out << line << "\n";
    else if (cmd == "send") {
        if (const JsonValue* n = reply.Find("lines")) out << "sent " << static_cast<long>(n->Num()) << " lines\n";
    } else if (const JsonValue* words = reply.Find("words"); words && words->IsString()) {
        out << words->Str() << "\n";
    }
    return true;
}

}  // namespace

// Only --to with its value and --json may come before the command; the first other argument
// decides. "--to X status" gives true, "--timeout 5 expect" false.
bool IsControlCommand(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--to") {
            ++i;
            continue;
        }
        if (a == "--json") continue;
        return IsCommandWord(a);
    }
    return false;
}

// Only the codes "usage" and "timeout" have a status of their own. Other refusals, such as
// "offline", "busy", "board" and "cancelled", count as failed, and so does a line that is no JSON
// object.
int ExitStatusOf(std::string_view replyLine) {
    std::string error;
    const auto reply = ParseJson(replyLine, error);
    if (!reply || !reply->IsObject()) return kExitFailed;
    const JsonValue* ok = reply->Find("ok");
    if (ok && ok->IsBool() && ok->Truth()) return kExitDone;
    const JsonValue* code = reply->Find("code");
    const std::string c = code && code->IsString() ? code->Str() : "";
    if (c == "usage") return kExitUsage;
    if (c == "timeout") return kExitTimeLimit;
    return kExitFailed;
}

int RunControlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto options = ParseOptions(args, error);
    std::vector<std::string> requests;
    if (!options || !BuildRequests(*options, requests, error)) {
        err << "vexilon64: " << error << "\n" << kControlUsage;
        return kExitUsage;
    }
    const Options& o = *options;
    int status = kExitDone;
    auto channel = FindWindow(o.to, err, status);
    if (!channel) return status;
    for (const std::string& r : requests)
        if (!channel->Write(r)) {
            err << "vexilon64: the window went away\n";
            return kExitNoWindow;
        }
    const bool events = o.words[0] == "events";
    // The last request's answer is the verdict; an expect's own time limit
    // comes from the window, this one only guards against a window that hangs.
    const int wanted = static_cast<int>(requests.size());
    // Only events takes its limit from --timeout: 2.5 becomes 2500 ms, counted anew for each line.
    // For the rest -1 lets ReadLine wait without a limit.
    const int limit = events && o.timeout ? static_cast<int>(*o.timeout * 1000) : -1;
    int answered = 0;
    for (;;) {
        const auto line = channel->ReadLine(limit);
        if (!line) {
            if (channel->gone) {
                err << "vexilon64: the window went away\n";
                return kExitNoWindow;
            }
            // Running out of time is the normal end of events.
            return events ? kExitDone : kExitTimeLimit;
        }
        const auto reply = ParseJson(*line, error);
        if (!reply || !reply->IsObject()) continue;
        if (reply->Find("event")) {
            // Flushed at each event, so a program reading through a pipe sees it at once.
            if (events) out << *line << "\n" << std::flush;
            continue;
        }
        const int rc = ExitStatusOf(*line);
        // Any failed request ends the command, so when type is refused its expect is not waited
        // for.
        if (rc != kExitDone) {
            if (o.json) out << *line << "\n";
            const JsonValue* e = reply->Find("error");
            const JsonValue* at = reply->Find("line");
            const JsonValue* words = reply->Find("board");
            if (o.words[0] == "send" && at && at->IsNumber()) {
                // FILE:LINE: words, as compilers say it, for the editor's
                // list of problems.
                err << o.words[1] << ":" << static_cast<long>(at->Num()) << ": "
                    << (words && words->IsString() ? words->Str()
                        : e && e->IsString()       ? e->Str()
                                                   : *line)
                    << "\n";
                return rc;
            }
            err << "vexilon64: " << (e && e->IsString() ? e->Str() : *line) << "\n";
            return rc;
        }
        // The success of an earlier request is only counted. For events the reply confirms the
        // subscription, and the reading goes on.
        if (++answered < wanted || events) {
            if (events && o.json) out << *line << "\n";
            continue;
        }
        if (!PrintReply(*reply, *line, o, out)) {
            err << "vexilon64: the picture could not be written to " << *o.png << "\n";
            return kExitFailed;
        }
        return kExitDone;
    }
}

}  // namespace vx
