/*
 * Turns the settings file into plain values and back, and carries those values into and out of the
 * terminal. Loading runs from LoadConfigFile through ParseConfig to ApplyConfig; saving runs from
 * CaptureConfig through FormatConfig to SaveConfig. The first 25 lines are known by position
 * alone, so ParseConfig and FormatConfig must agree on their order, while the extra lines after
 * them are found by key. The file holds the palette without the black/white swap: ApplyConfig puts
 * the swap on the live palette and CaptureConfig takes it off again.
 */
#include "settings/config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "common/host.h"
#include "serial/serial_port.h"
#include "common/integer_text.h"
#include "common/plain_file.h"
#include "common/platform_files.h"
#include "graphics/palette_file.h"
#include "terminal/terminal.h"

namespace vx {

namespace {

// Subtracting a 24-bit colour from this flips each of its bits, and doing it twice gives the
// colour back.
constexpr ColourNumber kAllColourBits = 0xFFFFFF;
// More than any real file holds; what lies beyond is not read.
constexpr size_t kMaxConfigBytes = 1 << 20;

// Trimming takes blanks and control characters off both ends.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool ParseInteger(std::string_view s, int64_t& out) { return ParseIntegerText(s, out); }

// A number line: leading blanks, the number, and whatever follows a blank
// after it is skipped.
bool ParseNumberLine(std::string_view line, int32_t& out) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    line.remove_prefix(start);
    // Without a blank after the number, find_first_of gives npos and substr keeps the whole rest.
    // "  9600 baud" leaves "9600".
    line = line.substr(0, line.find_first_of(" \t"));
    int64_t v = 0;
    if (!ParseInteger(line, v)) return false;
    // Checked while still 64 bits wide, since the cast below would silently change a larger value.
    // out is written only on success.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Unlike ParseNumberLine, the whole trimmed line has to be the number: words after it fail the
// line.
bool ParsePaletteLine(std::string_view line, ColourNumber& out) {
    int64_t v = 0;
    if (!ParseInteger(Trim(line), v)) return false;
    out = static_cast<ColourNumber>(v);
    return true;
}

// The file's lines without their CR LF or LF; a last line without an end
// counts when it holds anything.
std::vector<std::string_view> SplitLines(std::string_view content, size_t maxLines) {
    // The views point into content, which must outlive them. "a\r\nb" gives "a" and "b"; "a\n"
    // gives one line, with no empty one after it.
    std::vector<std::string_view> lines;
    while (!content.empty() && lines.size() < maxLines) {
        size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

// "key=value"; anything else, or a line too long to be ours, is skipped.
void ReadExtraLine(std::string_view line, std::map<std::string, std::string>& extras) {
    if (line.size() > kMaxExtraLineBytes) return;
    // The first '=' splits the line, so a value may hold more of them: "a=b=c" is key "a" with
    // value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) return;
    // Of two lines with the same key the later one wins, and a value already in extras is
    // replaced.
    extras[std::string(key)] = std::string(Trim(line.substr(eq + 1)));
}

// A text that must stay on one line of the file: cut at a line feed.
std::string_view OneLine(std::string_view s) { return s.substr(0, s.find('\n')); }

std::string PaletteHex(ColourNumber c) {
    char buf[16];
    // Padded to six digits, so 255 becomes "0x0000FF". Even eight digits fit the buffer.
    std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(c));
    return buf;
}

// Undoes the inversion of entries 0 and 15 on a copy, leaving the live palette as it is. With the
// swap on, a live entry 0 of 0xFFFFFF is saved as 0x000000.
Palette::Table WithoutSwap(const Palette& live, bool swapBW) {
    Palette::Table t = live.All();
    if (swapBW) {
        t[0] = kAllColourBits - t[0];
        t[15] = kAllColourBits - t[15];
    }
    return t;
}

}  // namespace

std::string ConfigPath() {
    namespace fs = std::filesystem;
    std::string base = UserSettingsBase();
    if (base.empty()) base = ".";
    return Utf8FromPath(PathFromUtf8(base) / "Vexilon64" / "Vexilon64.cfg");
}

bool ParseConfig(std::string_view content, ConfigSettings& s) {
    const std::vector<std::string_view> lines = SplitLines(content, kConfigLineCount + kMaxExtraLines);
    // Line numbers count from 1, as in the file. There is no bounds check here: has(n) must be
    // asked first.
    auto line = [&](int n) -> std::string_view { return lines[static_cast<size_t>(n - 1)]; };
    auto has = [&](int n) { return lines.size() >= static_cast<size_t>(n); };

    // The tag is compared untrimmed, so even a blank after it rejects the file, before anything in
    // s has changed.
    if (!has(1) || line(1) != kConfigVersionTag) return false;

    if (!has(2)) return false;
    s.Last.port = std::string(Trim(line(2)));
    if (!has(3) || !ParseNumberLine(line(3), s.Last.baud)) return false;
    if (s.Last.baud < 0) s.Last.baud = 0;  // no rate remembered
    if (!has(4)) return false;
    // Trimmed again after the cut, so that what is saved reads back alike.
    s.Last.format = std::string(Trim(Trim(line(4)).substr(0, 5)));
    if (!has(5)) return false;
    s.FontName = std::string(Trim(line(5)));
    if (!has(6) || !ParseNumberLine(line(6), s.FontSize)) return false;

    int32_t v = 0;
    if (!has(7) || !ParseNumberLine(line(7), v)) return false;
    // A number out of range falls back to white and loading goes on; only a line that is no number
    // rejects the file. The next two settings are treated the same way, with the volume clamped to
    // 0..100.
    s.FontColourChoice = (v >= kFontColourFirst && v <= kFontColourSwapBW) ? v : kFontColourWhite;
    if (!has(8) || !ParseNumberLine(line(8), v)) return false;
    s.BrightMode = (v >= kDimmableEnabled && v <= kBrightTwo) ? v : kDimmableEnabled;
    if (!has(9) || !ParseNumberLine(line(9), v)) return false;
    s.BellVolume = v < 0 ? 0 : (v > 100 ? 100 : v);

    for (int i = 0; i < Palette::kSize; ++i) {
        const int n = 10 + i;
        if (!has(n) || !ParsePaletteLine(line(n), s.PaletteValues[static_cast<size_t>(i)])) return false;
    }
    for (size_t n = kConfigLineCount; n < lines.size(); ++n) ReadExtraLine(lines[n], s.Extras);
    return true;
}

// Both bounds are allowed values. The fallback is not checked against them.
int32_t ExtraInt(const ConfigSettings& s, const std::string& key, int32_t fallback, int32_t lo, int32_t hi) {
    const auto it = s.Extras.find(key);
    int32_t v = 0;
    if (it == s.Extras.end() || !ParseNumberLine(it->second, v) || v < lo || v > hi) return fallback;
    return v;
}

// Only 0 and 1 are in range, so "2" or "yes" gives the fallback rather than true.
bool ExtraBool(const ConfigSettings& s, const std::string& key, bool fallback) {
    return ExtraInt(s, key, fallback ? 1 : 0, 0, 1) == 1;
}

// A key that is present with an empty value gives the empty text, not the fallback.
std::string ExtraText(const ConfigSettings& s, const std::string& key, std::string_view fallback) {
    const auto it = s.Extras.find(key);
    return it == s.Extras.end() ? std::string(fallback) : it->second;
}

void SetExtra(ConfigSettings& s, const std::string& key, std::string_view value) { s.Extras[key] = std::string(value); }

void SetExtra(ConfigSettings& s, const std::string& key, int32_t value) { s.Extras[key] = std::to_string(value); }

void SetExtraBool(ConfigSettings& s, const std::string& key, bool value) { SetExtra(s, key, value ? 1 : 0); }

// For callers that need only success or failure: a missing file and a rejected one look the same
// here.
bool LoadConfig(const std::string& path, ConfigSettings& settings) {
    return LoadConfigFile(path, settings) == ConfigLoad::Loaded;
}

ConfigLoad LoadConfigFile(const std::string& path, ConfigSettings& settings, std::string* reason) {
    // A save killed half-way (power, SIGKILL) leaves its temporary file.
    RemoveStaleTemporaries(path, kStaleTemporaryAge);
    // A FIFO or device is never opened for good: it would block start-up.
    std::string content;
    const PlainFileRead r = ReadPlainFile(path, kMaxConfigBytes, content);
    switch (r) {
        case PlainFileRead::Missing: return ConfigLoad::Missing;
        case PlainFileRead::NotPlain: return ConfigLoad::NotAFile;
        case PlainFileRead::Failed:
            // Must stay right behind the read: another library call in between could change errno.
            if (reason) *reason = std::strerror(errno);
            return ConfigLoad::Unreadable;
        case PlainFileRead::Ok:
        // An oversized file is not refused for its size; what was read of it goes to the parser
        // like any other.
        case PlainFileRead::TooLarge: break;
    }
    return ParseConfig(content, settings) ? ConfigLoad::Loaded : ConfigLoad::Rejected;
}

std::string KeepRejectedConfig(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path from = PathFromUtf8(path);
    // Tries ".rejected", then ".rejected-2" up to ".rejected-100", and gives up with an empty
    // result when all are taken.
    for (int n = 1; n <= 100; ++n) {
        const fs::path to = PathFromUtf8(path + ".rejected" + (n == 1 ? "" : "-" + std::to_string(n)));
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone also counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(to, ec))) continue;
        // copy_file refuses to replace: a copy made meanwhile is not lost.
        if (fs::copy_file(from, to, fs::copy_options::none, ec)) return Utf8FromPath(to);
        // The name was taken between the check and the copy, so the next one is tried. Other
        // errors would not go away with a new name.
        if (ec != std::errc::file_exists) return {};
    }
    return {};
}

std::string ConfigRejectedText(std::string_view path, std::string_view kept) {
    const std::string head = "\r      The config file is not one this program can read:      \r      " +
                             std::string(path) + "      \r\r      ";
    if (kept.empty())
        return head +
               "No copy of it could be made, so it is left as it is:      \r      "
               "the settings of this session will not be saved.      \r";
    return head + "It was kept as:      \r      " + std::string(kept) +
           "      \r      What could not be read from it is at the defaults,      \r"
           "      and the settings then in use are saved at exit.      \r";
}

std::string ConfigUnreadableText(std::string_view path, std::string_view reason) {
    return "\r      The config file could not be read:      \r      " + std::string(path) + "      \r      " +
           std::string(reason) +
           "      \r\r      It is left as it is: the settings of this session will not be saved.      \r";
}

// The order of the fixed lines is the file format: moving, adding or dropping one makes
// ParseConfig read the wrong values.
std::string FormatConfig(const ConfigSettings& s) {
    std::string out;
    auto put = [&](std::string_view line) {
        out += line;
        out += "\r\n";
    };
    put(kConfigVersionTag);
    // A line feed inside a text would push every later line down by one, so only the part before
    // it is written.
    put(OneLine(s.Last.port));
    put(std::to_string(s.Last.baud));
    put(OneLine(s.Last.format));
    put(OneLine(s.FontName));
    put(std::to_string(s.FontSize));
    put(std::to_string(s.FontColourChoice));
    put(std::to_string(s.BrightMode));
    put(std::to_string(s.BellVolume));
    for (ColourNumber c : s.PaletteValues) put(PaletteHex(c));
    for (const auto& [key, value] : s.Extras) put(key + "=" + std::string(OneLine(value)));
    return out;
}

std::string ConfigDirectoryError(std::string_view directory, std::string_view reason) {
    std::string text = "\r      Failed to create config directory:      \r      " + std::string(directory) + "      \r";
    if (!reason.empty()) text += "      " + std::string(reason) + "      \r";
    return text;
}

std::string ConfigWriteError(std::string_view path, std::string_view reason) {
    std::string text = "\r      Failed to write to config file:      \r      " + std::string(path) + "      \r";
    if (!reason.empty()) text += "      " + std::string(reason) + "      \r";
    return text;
}

bool SaveConfig(const std::string& path, const ConfigSettings& settings, Host& host) {
    namespace fs = std::filesystem;
    const fs::path file = PathFromUtf8(path);
    const fs::path dir = file.parent_path();
    if (!dir.empty()) {
        std::error_code made, ec;
        fs::create_directories(dir, made);
        // The folder's presence decides, not the result of creating it. The error from creating is
        // kept apart in made, so that this check cannot overwrite it before it is shown.
        if (!fs::is_directory(dir, ec)) {
            host.ShowMessage(ConfigDirectoryError(Utf8FromPath(dir), made ? made.message() : "Not a directory"));
            return false;
        }
    }
    // Written beside the old file and renamed over it, so a failed write
    // leaves the previous settings in place.
    errno = 0;
    const bool ok = ReplaceFile(path, FormatConfig(settings));
    // errno was cleared before the save, so a value left by some earlier call is not shown as the
    // reason.
    if (!ok) host.ShowMessage(ConfigWriteError(path, errno != 0 ? std::strerror(errno) : "unknown reason"));
    return ok;
}

void ApplyConfig(const ConfigSettings& s, bool loaded, Terminal& term) {
    term.link.Last = s.Last;
    // The fixed lines hold no flow control, so it is set after the copy above, which would
    // overwrite it. An unknown name counts as none.
    term.link.Last.flow = ParseFlowControl(ExtraText(s, kFlowControlKey, "none")).value_or(FlowControl::None);
    // Copied once the flow control is in. CaptureConfig saves Good, so a session that opens no
    // connection writes the loaded one back.
    term.link.Good = term.link.Last;
    term.link.RecentNetworkPorts = ParseRecentPorts(ExtraText(s, kNetworkPortsKey, ""));
    term.link.AutoReconnect = ExtraBool(s, kAutoReconnectKey, true);
    term.text.LfReturnsCarriage = ExtraBool(s, kLfReturnsCarriageKey, false);
    term.log.SetTimestamps(ExtraBool(s, kLogTimestampsKey, false), &term.clock);
    term.log.SetRaw(ExtraBool(s, kLogRawKey, false));
    term.pump.Transfers.ReceiveWithCrc = ExtraBool(s, kReceiveCrcKey, false);

    // Checked again because s may hold values that did not pass through ParseConfig.
    const int choice = (s.FontColourChoice >= kFontColourFirst && s.FontColourChoice <= kFontColourSwapBW)
                           ? s.FontColourChoice
                           : kFontColourWhite;
    term.SwapBW = choice == kFontColourSwapBW;
    // The swap is a choice but not a text colour, so the text takes white with it.
    term.text.SetDefaultFg(choice == kFontColourSwapBW ? kFontColourWhite : choice);
    term.text.BrightMode =
        (s.BrightMode >= kDimmableEnabled && s.BrightMode <= kBrightTwo) ? s.BrightMode : kDimmableEnabled;

    // A failed load keeps no palette values, but a swap it did read stays
    // in force, so the default palette takes it too: the live palette and
    // SwapBW must agree or the next save writes black and white inverted.
    term.palette.SetAll(loaded ? s.PaletteValues : Palette::Defaults());
    // Has to follow SetAll, which replaces the whole table and would wipe out the inversion.
    if (term.SwapBW) term.palette.InvertBlackWhite();
    term.history.SetLimit(ExtraInt(s, kHistoryLinesKey, History::kDefaultLines, 0, History::kMaxLines));
}

// Starts from default settings, so only what is set here differs from them; the bell volume stays
// at 50 until the caller fills it in.
ConfigSettings CaptureConfig(const Terminal& term, std::string_view fontName, int32_t fontSize) {
    ConfigSettings s;
    // The last connection that opened: a failed attempt never replaces it.
    s.Last = term.link.Good;
    SetExtra(s, kFlowControlKey, FlowControlName(term.link.Good.flow));
    // With no recent ports the key is left out, and ApplyConfig reads a missing key as an empty
    // list.
    if (!term.link.RecentNetworkPorts.empty())
        SetExtra(s, kNetworkPortsKey, RecentPortsLine(term.link.RecentNetworkPorts));
    SetExtraBool(s, kAutoReconnectKey, term.link.AutoReconnect);
    SetExtraBool(s, kLfReturnsCarriageKey, term.text.LfReturnsCarriage);
    SetExtraBool(s, kLogTimestampsKey, term.log.Timestamps());
    SetExtraBool(s, kLogRawKey, term.log.Raw());
    SetExtraBool(s, kReceiveCrcKey, term.pump.Transfers.ReceiveWithCrc);
    s.FontName = std::string(fontName);
    s.FontSize = fontSize;
    // One number holds both the swap and the text colour. With the swap on, 8 is saved in place of
    // the colour, and loading it gives white text.
    s.FontColourChoice = term.SwapBW ? kFontColourSwapBW : term.text.DefaultFg;
    s.BrightMode = term.text.BrightMode;
    s.PaletteValues = WithoutSwap(term.palette, term.SwapBW);
    SetExtra(s, kHistoryLinesKey, term.history.Limit());
    return s;
}

}  // namespace vx
