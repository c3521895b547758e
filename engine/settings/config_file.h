#pragma once
// The configuration file: the user's choices kept between runs in 25 text
// lines, read once at start-up and written once at exit.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/palette.h"
#include "serial/connection.h"

namespace vx {

class Host;
class Terminal;

inline constexpr std::string_view kConfigVersionTag = "v5";
inline constexpr int kConfigLineCount = 25;

// Everything the file holds, as plain values. The palette is kept without
// the black/white swap; FontColourChoice 8 means the swap is on.
struct ConfigSettings {
    // The flow control is kept among the extra lines (kFlowControlKey).
    Connection Last;
    std::string FontName = "Terminal";
    int32_t FontSize = 9;
    int32_t FontColourChoice = 7;  // 1 "Red" .. 7 "WHITE", 8 "swap B/W"
    int32_t BrightMode = 0;        // 0 "enabled", 1 "bright #1", 2 "bright #2"
    int32_t BellVolume = 50;       // 0..100
    Palette::Table PaletteValues = Palette::Defaults();
    // Settings newer than the 25 lines, as "key=value" lines after them.
    // Builds that know only the 25 lines never read this far, so adding a
    // key keeps every older file and build working.
    std::map<std::string, std::string> Extras;

    bool operator==(const ConfigSettings&) const = default;
};

// The extra lines: at most this many are read, each at most this long.
inline constexpr size_t kMaxExtraLines = 64;
// The history's length in lines (0 keeps none); missing or out of range:
// the default.
inline constexpr const char* kHistoryLinesKey = "history-lines";
inline constexpr size_t kMaxExtraLineBytes = 1024;

// The extra settings this build writes.
inline const std::string kFlowControlKey = "flow-control";               // none, rts-cts, xon-xoff
inline const std::string kAutoReconnectKey = "auto-reconnect";           // 1 on (the default), 0 off
inline const std::string kLfReturnsCarriageKey = "lf-returns-carriage";  // 1 on, 0 off (the default)
inline const std::string kEnterSendsKey = "enter-sends";                 // cr (the default), crlf, lf
inline const std::string kLogTimestampsKey = "log-timestamps";           // 1 on, 0 off (the default)
inline const std::string kLogRawKey = "log-raw";                         // 1 raw bytes, 0 shown text (the default)
inline const std::string kNetworkPortsKey = "network-ports";             // the recent network ports, newest first
inline const std::string kReceiveCrcKey = "xmodem-receive-crc";          // 1 ask for CRC blocks, 0 not (the default)

// Typed reads of an extra setting; the fallback when it is missing or does
// not parse (a number outside lo..hi does not parse).
int32_t ExtraInt(const ConfigSettings& s, const std::string& key, int32_t fallback, int32_t lo, int32_t hi);
bool ExtraBool(const ConfigSettings& s, const std::string& key, bool fallback);
std::string ExtraText(const ConfigSettings& s, const std::string& key, std::string_view fallback);
void SetExtra(ConfigSettings& s, const std::string& key, std::string_view value);
void SetExtra(ConfigSettings& s, const std::string& key, int32_t value);
void SetExtraBool(ConfigSettings& s, const std::string& key, bool value);

// $XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg, or ~/.config/Vexilon64/... when
// the variable is unset, empty or not an absolute path.
std::string ConfigPath();

// Reads path into settings line by line. True when all 25 lines were read
// and applied; on false the values read before the bad line stay in
// settings (a missing file or a wrong tag changes nothing). Lines may end
// in CR LF or LF. Start from the values in force (CaptureConfig) so that
// what a short file leaves unread stays as it was.
// Our own temporary files of a save that did not finish, older than
// kStaleTemporaryAge, are removed first.
bool LoadConfig(const std::string& path, ConfigSettings& settings);
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// What a load met. A regular file that does not read as ours is Rejected;
// one that exists but cannot be read is Unreadable (reason: the system's
// text); a FIFO, device or folder is NotAFile and never opened for good.
enum class ConfigLoad { Loaded, Missing, NotAFile, Rejected, Unreadable };
ConfigLoad LoadConfigFile(const std::string& path, ConfigSettings& settings, std::string* reason = nullptr);

// Copies a rejected file to "PATH.rejected" beside it ("PATH.rejected-2"
// and on when that is taken; an existing file is never replaced), so the
// save at exit loses none of it. The copy's path, or empty when no copy
// could be made.
std::string KeepRejectedConfig(const std::string& path);
// The start-up messages of a file that was not loaded: kept is the copy's
// path (empty: none could be made, so the file is not written at exit).
std::string ConfigRejectedText(std::string_view path, std::string_view kept);
std::string ConfigUnreadableText(std::string_view path, std::string_view reason);
// The same rules over a file's bytes.
bool ParseConfig(std::string_view content, ConfigSettings& settings);

// The 25 lines and the extra ones, each ended by CR LF.
std::string FormatConfig(const ConfigSettings& settings);
// Creates the folder (with its parents) and writes the file; failures are
// shown through host. Returns true when the file was written.
bool SaveConfig(const std::string& path, const ConfigSettings& settings, Host& host);

// The message texts of SaveConfig.
// reason: the system's words for the failure, on a line of its own.
std::string ConfigDirectoryError(std::string_view directory, std::string_view reason = {});
std::string ConfigWriteError(std::string_view path, std::string_view reason = {});

// Puts loaded settings into the terminal: connection memory, colours and
// dimmable text (the bell volume is the window's: the session sets it). When loaded is false the palette becomes
// the default one (the other values are whatever the failed load left).
// The swap is applied to the live palette when the choice is 8. The font
// stays with the caller.
void ApplyConfig(const ConfigSettings& settings, bool loaded, Terminal& term);

// The settings to save at exit from the terminal and the screen font; the
// caller adds the bell volume.
ConfigSettings CaptureConfig(const Terminal& term, std::string_view fontName, int32_t fontSize);

}  // namespace vx
