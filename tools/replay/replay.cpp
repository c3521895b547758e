/*
 * Plays a byte stream into a session without a device and writes out the results that were asked
 * for. RunReplay checks the arguments, reads the whole input, sets up colours and link state, and
 * then feeds the bytes, since the setup has to be in place before the first byte. The picture is
 * made last because it scrolls the view and may open the find bar. The exit status is 2 for bad
 * arguments, 1 for unreadable input or a failed output, and 0 otherwise.
 */
#include "replay.h"

#include <QImage>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "common/clock.h"
#include "common/host.h"
#include "graphics/palette_file.h"
#include "screen_font.h"
#include "screen_renderer.h"
#include "serial/offline_port.h"
#include "session/session.h"
#include "terminal/screen_reading.h"
#include "terminal/terminal_snapshot.h"

namespace vx {

namespace {

// An empty output path means that output was not requested, which is why ParseArgs refuses empty
// values.
struct Options {
    std::string input = "-";
    std::string textOut, readingOut, pngOut, txOut, stateOut, historyOut, paletteFile;
    int scrollBack = 0;
    // The find bar's text and how many times Enter went to older matches.
    std::optional<std::string> find;
    // Used just when both a find text and a picture are requested.
    int findOlder = 0;
    bool offline = false;
    bool pasting = false;
    ScreenFontSpec font;
    int brightMode = 0;
    // RunReplay takes 7 as no change and then skips ChooseFontColour.
    int fontColour = 7;
};

// Messages go to standard error: the replay has no window.
class ConsoleHost final : public Host {
public:
    void ShowMessage(std::string_view text) override { Print(text); }
    void ShowError(std::string_view text) override { Print(text); }

private:
    // Carriage returns become spaces before the ends are trimmed, so "\r Lost \r" prints as
    // "Lost". Text with nothing but blanks prints an empty line; line feeds inside the text stay.
    static void Print(std::string_view text) {
        std::string s(text);
        for (char& c : s)
            if (c == '\r') c = ' ';
        const auto first = s.find_first_not_of(' ');
        const auto last = s.find_last_not_of(' ');
        std::cerr << (first == std::string::npos ? std::string() : s.substr(first, last - first + 1)) << "\n";
    }
};

// The whole string must be a number: "12x", "+5", an empty string and a value too large for int
// all fail. On a range failure out has already been overwritten, so 300 against a limit of 200
// leaves 300 there and the caller must discard it.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && out >= lo && out <= hi;
}

// Gives up at the first argument it cannot use, so the caller never sees half-read options. A
// repeated option replaces its earlier value, but a second input is refused.
std::optional<Options> ParseArgs(const std::vector<std::string>& args) {
    Options o;
    bool haveInput = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--text --png"
        // names a file called --png.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return !out.empty();
        };
        std::string v;
        if (a == "--text") {
            if (!value(o.textOut)) return std::nullopt;
        } else if (a == "--reading") {
            if (!value(o.readingOut)) return std::nullopt;
        } else if (a == "--png") {
            if (!value(o.pngOut)) return std::nullopt;
        } else if (a == "--tx") {
            if (!value(o.txOut)) return std::nullopt;
        } else if (a == "--state") {
            if (!value(o.stateOut)) return std::nullopt;
        } else if (a == "--history") {
            if (!value(o.historyOut)) return std::nullopt;
        } else if (a == "--scroll-back") {
            if (!value(v) || !ParseInt(v, 0, History::kMaxLines, o.scrollBack)) return std::nullopt;
        } else if (a == "--find") {
            if (!value(v)) return std::nullopt;
            o.find = v;
        } else if (a == "--find-older") {
            if (!value(v) || !ParseInt(v, 0, 1000000, o.findOlder)) return std::nullopt;
        } else if (a == "--palette") {
            if (!value(o.paletteFile)) return std::nullopt;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--pasting") {
            o.pasting = true;
        } else if (a == "--font") {
            if (!value(v)) return std::nullopt;
            // Splitting at the last colon lets the font name contain colons: "A:B:12" gives the
            // name "A:B" and size 12.
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) return std::nullopt;
            o.font.name = v.substr(0, colon);
            if (!ParseInt(v.substr(colon + 1), 1, 200, o.font.size)) return std::nullopt;
        } else if (a == "--bright-mode") {
            if (!value(v) || !ParseInt(v, 0, 2, o.brightMode)) return std::nullopt;
        } else if (a == "--font-colour") {
            if (!value(v) || !ParseInt(v, 1, 8, o.fontColour)) return std::nullopt;
        } else if (a == "-" || a.rfind("--", 0) != 0) {
            // A word with a single dash, such as -x, arrives here as a file name; an unknown one
            // with two dashes fails in the branch below.
            if (haveInput) return std::nullopt;
            o.input = a;
            haveInput = true;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

bool ReadInput(const std::string& path, std::string& out) {
    if (path == "-") {
        std::ostringstream ss;
        // Empty standard input sets the fail bit on ss, not the bad bit on cin, so it still counts
        // as read.
        ss << std::cin.rdbuf();
        out = ss.str();
        return !std::cin.bad();
    }
    std::error_code ec;
    // On Linux a directory can be opened as a stream and fails just when read, so it is turned
    // away first.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so an error such as a full disk shows in the state tested next.
    out.close();
    return static_cast<bool>(out);
}

std::string ScreenText(const ScreenFacet& t) {
    std::string s;
    // GridRow counts rows from 1, while RowAt in ReadingText counts from 0.
    for (int r = 1; r <= 24; ++r) {
        s.append(t.Text().GridRow(r));
        s.push_back('\n');
    }
    return s;
}

// The screen as the window gives it to screen readers.
std::string ReadingText(const ScreenFacet& t) {
    ScreenReading::Rows rows;
    for (int r = 0; r < ScreenReading::kRows; ++r)
        rows[static_cast<size_t>(r)] = ScreenReading::ReadRow(t.Surface().RowAt(r));
    ScreenReading reading;
    reading.Reset(rows);
    return reading.Utf8Text() + "\n";
}

std::string HistoryText(const History& h) {
    std::string s;
    for (int i = 0; i < h.Size(); ++i) {
        s += h.RowText(i);
        s.push_back('\n');
    }
    return s;
}

}  // namespace

int RunReplay(const std::vector<std::string>& args) {
    const auto parsed = ParseArgs(args);
    if (!parsed) {
        std::cerr << kReplayUsage;
        return 2;
    }
    const Options& o = *parsed;

    std::string input;
    if (!ReadInput(o.input, input)) {
        std::cerr << "vexilon64-replay: cannot read " << (o.input == "-" ? "standard input" : o.input) << "\n";
        return 1;
    }

    // Measuring a font needs a QGuiApplication, which the caller must have created. The session
    // and the renderer are given the same cell size.
    const QFont font = ResolveScreenFont(o.font);
    const QSize cell = MeasureCell(font);
    ManualClock clock;
    ConsoleHost host;
    OfflinePort port;
    Session session(clock, host, port);
    ScreenFacet& screen = session.Screen();
    screen.SetCellSize(cell.width(), cell.height());

    // In the window's order: the font colour comes with the configuration,
    // before the palette file, so a bad file leaves the default palette
    // without the swap, as there.
    if (o.fontColour != 7) screen.ChooseFontColour(o.fontColour);
    if (!o.paletteFile.empty()) {
        std::error_code ec;
        // A missing palette file is passed over silently. One that exists but does not load prints
        // a message, and the replay goes on without changing its exit status.
        if (std::filesystem::exists(o.paletteFile, ec) && !screen.LoadPaletteFile(o.paletteFile)) {
            host.ShowMessage(kPaletteFileError);
        }
    }
    screen.SetBrightMode(o.brightMode);
    screen.ClearAtStart();
    // The replayed device is on the line (unless asked otherwise) and takes
    // every byte at once, so replies are never refused.
    if (!o.offline) session.Replay().ActAsOnline(38400);
    if (o.pasting) session.Replay().ActAsPasting();

    // The bytes go through the window's own drain, slices and fast paths
    // included; a reply that finds the queue full first empties it here.
    std::string sent;
    // The overflow callback appends during a drain and the loop appends after it, so the sent
    // bytes keep their order.
    session.Bytes().SetSendOverflow([&] { sent += session.Bytes().TakeSent(); });
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    for (size_t pos = 0; pos < input.size();) {
        // Receive may take less than it is offered. If it took 4096 of 10000 bytes, the drain
        // would empty those and the next round would offer the other 5904.
        pos += session.Bytes().Receive(std::span<const uint8_t>(bytes + pos, input.size() - pos));
        while (session.Bytes().ReceivedWaiting() > 0) session.Bytes().DrainAll();
        sent += session.Bytes().TakeSent();
    }
    // The callback refers to sent, which is declared after the session and so destroyed before it;
    // it must be dropped by then.
    session.Bytes().SetSendOverflow({});

    bool ok = true;
    // A failed output is reported and the remaining ones are still tried.
    auto fail = [&](const std::string& what) {
        std::cerr << "vexilon64-replay: cannot write " << what << "\n";
        ok = false;
    };
    if (!o.textOut.empty() && !WriteFile(o.textOut, ScreenText(screen))) fail(o.textOut);
    if (!o.readingOut.empty() && !WriteFile(o.readingOut, ReadingText(screen))) fail(o.readingOut);
    if (!o.txOut.empty() && !WriteFile(o.txOut, sent)) fail(o.txOut);
    if (!o.stateOut.empty() && !WriteFile(o.stateOut, SnapshotJson(screen.Snapshot()))) fail(o.stateOut);
    if (!o.historyOut.empty() && !WriteFile(o.historyOut, HistoryText(screen.HistoryView()))) fail(o.historyOut);
    if (!o.pngOut.empty()) {
        // Scrolling and finding start after the other outputs are written, so they change the
        // picture alone.
        ScreenRenderer renderer(font, cell.width(), cell.height());
        // As the window shows it that many lines back (no further than the
        // oldest row).
        session.History().ScrollView(o.scrollBack);
        FindFacet& find = session.Find();
        if (o.find) {
            // As the window's find bar leaves it: opened from that view,
            // the text typed, Enter pressed so many times.
            find.Open();
            find.SetText(*o.find);
            for (int k = 0; k < o.findOlder; ++k) find.Older();
        }
        // Highlighting decides here, not the presence of a find text: without it the ordinary view
        // is drawn from screen, history and graphics.
        const QImage image = find.Highlighting()
                                 ? renderer.ComposeRows([&](int r, TextSurface::Row& row) { find.ViewRow(r, row); })
                                 : renderer.ComposeView(screen.Surface(), screen.HistoryView(), screen.Graphics());
        if (!image.save(QString::fromStdString(o.pngOut), "PNG")) fail(o.pngOut);
    }
    return ok ? 0 : 1;
}

}  // namespace vx
