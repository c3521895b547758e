#include "command_line.h"

#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace vx {

std::string UsageText() {
    return std::string("usage: vexilon64 [OPTION]... [PORT[:BAUD[:FORMAT]]]\n") + std::string(UsagePortText()) +
           "                    or a network port: tcp://HOST:PORT, telnet://HOST:PORT, rfc2217://HOST:PORT\n"
           "  BAUD              line rate after the port, default 38400\n"
           "  FORMAT            line format after the rate: 8-N-1 (default), 8N1, 7E1, 7-O-2 ...\n"
           "  -b, --baud N      line rate, overrides BAUD\n"
           "  -f, --format F    line format (data bits 7 or 8, parity N, O or E, stop bits 1 or 2)\n"
           "      --flow MODE   flow control: none (default), rts-cts or xon-xoff\n"
           "      --log FILE    log the received text into FILE from the start (appended)\n"
           "  --log-timestamps  start each logged line with [YYYY-MM-DD HH:MM:SS.mmm]\n"
           "      --log-raw     log every received byte as it arrives, not the shown text\n"
           "      --monitor     open the byte monitor beside the terminal\n"
           "      --no-control  no control channel: editors and scripts cannot reach this window\n"
           "      --enter E     what Enter sends: cr (default), crlf or lf; Alt+Enter sends CR LF, Ctrl+Enter LF\n"
           "  -h, --help        show this text and exit\n"
           "  -V, --version     show the version and exit\n" +
           std::string(UsageExamplesText());
}

namespace {

enum class ValueKind { Baud, Format, Flow, Log, Enter };
struct ValueOption {
    std::string_view shortName, longName;
    ValueKind kind;
};
constexpr ValueOption kBaudOption{"-b", "--baud", ValueKind::Baud};
constexpr ValueOption kFormatOption{"-f", "--format", ValueKind::Format};
constexpr ValueOption kFlowOption{"", "--flow", ValueKind::Flow};
constexpr ValueOption kLogOption{"", "--log", ValueKind::Log};
constexpr ValueOption kEnterOption{"", "--enter", ValueKind::Enter};
// ParseCommandLine tells the options apart by their index here, so a change of order must be made
// there too.
constexpr std::array<ValueOption, 5> kValueOptions{kBaudOption, kFormatOption, kFlowOption, kLogOption, kEnterOption};

bool IsHelp(std::string_view a) { return a == "-h" || a == "--help"; }
bool IsVersion(std::string_view a) { return a == "-V" || a == "--version"; }

// The options without a value that switch something on for this run.
bool* FlagOption(std::string_view a, CommandLine& cl) {
    if (a == "--monitor") return &cl.monitor;
    if (a == "--log-timestamps") return &cl.logTimestamps;
    if (a == "--log-raw") return &cl.logRaw;
    if (a == "--no-control") return &cl.noControl;
    return nullptr;
}

// "--baud=N" or "--baud" (value in the next argument); nothing when a is not
// this option.
std::optional<std::optional<std::string_view>> MatchValueOption(std::string_view a, const ValueOption& o) {
    // The outer optional says whether the option matched, the inner one whether a value was
    // attached. "--baud=" matches with an empty value; "-b=9600" does not match, as the short form
    // takes its value from the next argument.
    if (a == o.longName || (!o.shortName.empty() && a == o.shortName)) return std::optional<std::string_view>{};
    if (a.size() > o.longName.size() && a.substr(0, o.longName.size()) == o.longName && a[o.longName.size()] == '=')
        return std::optional<std::string_view>{a.substr(o.longName.size() + 1)};
    return std::nullopt;
}

}  // namespace

bool PathExistsOnDisk(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    return std::filesystem::exists(path, ec);
}

namespace {

// Qt's own options (the application, the widgets, the X11 platform), which
// Qt takes out of the arguments itself; the rest are ours.
struct QtOption {
    // Stored without dashes; MatchQtOption strips one or two before comparing.
    std::string_view name;
    bool takesValue;
};
constexpr auto kQtOptions = std::to_array<QtOption>({
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"geometry", true},      {"qwindowicon", true},
    {"icon", true},          {"qwindowtitle", true},
    {"title", true},         {"session", true},
    {"display", true},       {"name", true},
    {"style", true},         {"stylesheet", true},
    {"dialogs", true},       {"fontengine", true},
    {"visual", true},        {"reverse", false},
    {"nograb", false},       {"dograb", false},
    {"sync", false},         {"widgetcount", false},
});

// The Qt option a is ("-platform", "--platform", "-style=fusion"), if any.
const QtOption* MatchQtOption(std::string_view a, bool& valueAttached) {
    if (a.size() < 2 || a[0] != '-') return nullptr;
    a.remove_prefix(a[1] == '-' ? 2 : 1);
    const size_t eq = a.find('=');
    // Tells the caller whether the value is in this argument or the next. A switch with a value
    // attached, such as "-sync=1", is not taken for Qt's and stays in the list.
    valueAttached = eq != std::string_view::npos;
    const std::string_view name = a.substr(0, eq);
    for (const QtOption& o : kQtOptions)
        if (o.name == name && (o.takesValue || !valueAttached)) return &o;
    return nullptr;
}

}  // namespace

// Example: "-style fusion --monitor COM1" becomes "--monitor COM1".
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        // The "--" is copied along with the rest, because ParseCommandLine needs it to see where
        // options end.
        if (args[i] == "--") {
            out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        bool valueAttached = false;
        const QtOption* qt = MatchQtOption(args[i], valueAttached);
        if (!qt) {
            out.push_back(args[i]);
        } else if (qt->takesValue && !valueAttached) {
            // Skips the value as well, or it would be read as a port. If the value is absent, the
            // index just passes the end and the loop stops.
            ++i;
        }
    }
    return out;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error,
                                            const PathExists& exists) {
    CommandLine cl;
    std::optional<int32_t> baud;
    std::optional<std::string> format;
    std::optional<FlowControl> flow;
    std::optional<std::string> portText;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            if (a == "--") {
                optionsEnded = true;
                continue;
            }
            if (IsHelp(a)) {
                cl.help = true;
                continue;
            }
            if (IsVersion(a)) {
                cl.version = true;
                continue;
            }
            if (bool* flag = FlagOption(a, cl)) {
                *flag = true;
                continue;
            }
            const ValueOption* option = nullptr;
            std::optional<std::string_view> value;
            for (const ValueOption& o : kValueOptions) {
                if (auto m = MatchValueOption(a, o)) {
                    option = &o;
                    value = *m;
                    break;
                }
            }
            if (!option) {
                error = "unknown option " + a;
                return std::nullopt;
            }
            if (!value) {
                if (i + 1 >= args.size()) {
                    error = std::string(option->longName) + " needs a value";
                    return std::nullopt;
                }
                value = args[++i];
            }
            if (option->kind == ValueKind::Baud) {
                baud = ParseBaudText(*value);
                if (!baud) {
                    error = "bad baud rate \"" + std::string(*value) + "\"";
                    return std::nullopt;
                }
            } else if (option->kind == ValueKind::Format) {
                format = NormaliseLineFormat(*value);
                if (!format) {
                    error = "bad line format \"" + std::string(*value) + "\" (expected e.g. 8-N-1 or 8N1)";
                    return std::nullopt;
                }
            } else if (option->kind == ValueKind::Log) {
                if (value->empty()) {
                    error = "--log needs a file name";
                    return std::nullopt;
                }
                cl.logFile = std::string(*value);
            } else if (option->kind == ValueKind::Enter) {
                cl.enter = ParseEnterSends(*value);
                if (!cl.enter) {
                    error = "bad --enter \"" + std::string(*value) + "\" (expected cr, crlf or lf)";
                    return std::nullopt;
                }
            } else {
                flow = ParseFlowControl(*value);
                if (!flow) {
                    error = "bad flow control \"" + std::string(*value) + "\" (expected none, rts-cts or xon-xoff)";
                    return std::nullopt;
                }
            }
            continue;
        }
        if (portText) {
            error = "more than one port given";
            return std::nullopt;
        }
        portText = a;
    }
    if (cl.help || cl.version) return cl;
    if (cl.logRaw && cl.logTimestamps) {
        error =
            "--log-raw and --log-timestamps do not go together: a raw log holds the port's bytes as they came, "
            "with no time stamps";
        return std::nullopt;
    }
    if (!portText) {
        if (baud || format || flow) {
            error = "--baud, --format and --flow need a port";
            return std::nullopt;
        }
        return cl;
    }
    auto port = ParseConnection(*portText, exists, error);
    if (!port) return std::nullopt;
    if (baud) port->baud = *baud;
    if (format) port->format = *format;
    if (flow) port->flow = *flow;
    cl.connect = std::move(port);
    return cl;
}

}  // namespace vx
