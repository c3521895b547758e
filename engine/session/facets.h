#pragma once
// The session's facets: what a front end (the window, the replay tool, a
// second view) may read and change of a terminal, grouped by concern. Each
// facet is a thin door onto the session's parts: read-only views of what a
// front end draws and named verbs for what it changes. A new verb goes into
// its group here; a new group is a class here and an accessor on Session.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/graphics_layer.h"
#include "graphics/palette.h"
#include "graphics/palette_editor_model.h"
#include "session/tap_feed.h"
#include "session/window_tick.h"
#include "terminal/history.h"
#include "terminal/history_find.h"
#include "terminal/popup_menu_model.h"
#include "terminal/status_line.h"
#include "terminal/terminal_snapshot.h"
#include "terminal/text_layer.h"
#include "terminal/text_surface.h"

namespace vx {

class Host;
class LogCommands;
class Terminal;

// What is drawn: text, graphics, colours, the cursor block; the cell size;
// the damage the renderer takes; the verbs that change how text looks.
class ScreenFacet {
public:
    ScreenFacet(Terminal& term, WindowTick& window) : term_(term), window_(window) {}

    // --- views ---
    const TextSurface& Surface() const;
    const TextLayer& Text() const;
    const History& HistoryView() const;
    const GraphicsLayer& Graphics() const;
    const Palette& Colours() const;
    const CursorBlock& Cursor() const { return window_.Cursor(); }
    // Everything of the terminal a user or the device could tell apart.
    TerminalSnapshot Snapshot() const;
    int CellWidth() const;
    int CellHeight() const;
    int ScreenWidth() const;
    int ScreenHeight() const;
    // The receive buffer is nearly full: the screen waits until the backlog
    // is worked off (the ticks keep coming meanwhile).
    bool DrawSuspended() const;

    // --- damage: the rows changed since the renderer last took them ---
    uint32_t Damage() const;
    uint32_t TakeDamage();
    void DamageAll();

    // --- verbs ---
    // The cell size follows the screen font; the graphics layer is resized
    // (and cleared) with it.
    void SetCellSize(int width, int height);
    // A new screen font: the screen's text goes into the history, the cell
    // size follows the font, and both layers are cleared (the graphics
    // layer changes its size); attributes and modes are kept.
    void ChangeFont(int cellWidth, int cellHeight);
    // "dimmable text": 0 enabled, 1 bright #1, 2 bright #2.
    void SetBrightMode(int mode);
    // "font colour": 1..7 the default text colour, 8 swap B/W.
    void ChooseFontColour(int choice);
    // The palette file; false when it was bad (the default palette is used).
    bool LoadPaletteFile(const std::string& path);
    // The palette editor works on a copy; Save commits it.
    PaletteEditorModel NewPaletteEditor() const;
    void CommitPaletteEditor(const PaletteEditorModel& editor);
    // The start-up screen: cleared, red ink, hidden graphics, cursor home.
    void ClearAtStart();
    // Clears both layers and homes the cursor; keepState false also resets
    // attributes and modes, stops the log, empties the rings and the
    // history and cancels a paste.
    void Reset(bool keepState);

private:
    Terminal& term_;
    WindowTick& window_;
};

// The rows that left the screen: the view's distance back, the limit,
// clearing, the select/copy view and the saved file.
class HistoryFacet {
public:
    explicit HistoryFacet(Terminal& term) : term_(term) {}

    int Limit() const;
    void SetLimit(int lines);
    int Size() const;
    void Clear();
    bool ViewScrolledBack() const;
    // Moves the view back (positive) or forward, within the rows there are.
    void ScrollView(int lines);
    // The select/copy view's text: history rows, then the screen's.
    std::string CopyView() const;
    // "save history…": asks for a file and writes history and screen.
    void Save();

private:
    Terminal& term_;
};

// The status line, the popup menu's state, and the refusals the window
// reports through the deferred errors.
class StatusFacet {
public:
    StatusFacet(Terminal& term, WindowTick& window) : term_(term), window_(window) {}

    // The next status line from the shown one. now, fill, stall and
    // blinkEvaluated come from the tick that asks; the blink phase, the
    // lamp test and the modem lines are read here.
    StatusLineView NextStatusLine(const StatusInputs& tick, const StatusLineView& shown) const;
    // What the popup menu offers now.
    PopupMenuState MenuState() const;
    // A refused screen font, shown as the deferred error of this code.
    void PostRefusal(int32_t code, int32_t d0, int32_t d1, int32_t d2, int32_t d3);
    // The bell volume the window's tone plays at (0..100).
    const int32_t& BellVolume() const { return window_.BellVolume(); }
    // A short note on the status line, where the link note is, for a few
    // seconds (a break sent, a log started, a transfer's end); detail is
    // its tooltip. A newer note replaces an older one.
    void Note(std::string_view text, std::string_view detail = {});

private:
    Terminal& term_;
    WindowTick& window_;
};

// Finding text in the history and on the screen: the find bar's verbs
// and what the screen shows while it is open.
class FindFacet {
public:
    explicit FindFacet(Terminal& term) : term_(term) {}

    // Opening remembers where the view was; closing returns there.
    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    // Finds as the text is typed: the newest match at or above the view's
    // bottom line becomes current, and the view moves to show it.
    void SetText(std::string_view needle);
    // Enter and Shift+Enter: the next match towards older lines, or newer
    // ones (wrapping), searched afresh so lines that arrived count.
    void Older();
    void Newer();
    // "match 3 of 17", "no match", or empty while nothing is typed.
    std::string Status() const { return find_.StatusText(); }
    const HistoryFind& Found() const { return find_; }
    // While open with matches, the screen shows the view's rows through
    // ViewRow, matches painted, and no graphics.
    bool Highlighting() const { return open_ && !find_.Matches().empty(); }
    void ViewRow(int r, TextSurface::Row& out) const;
    // The current match in the select/copy view's text: its line (history
    // rows first, then the screen's), column and length.
    struct CopyViewPlace {
        int line, col, length;
    };
    std::optional<CopyViewPlace> CurrentInCopyView() const;

private:
    void Search(std::string_view needle);
    // Moves the view so the current match is on it, near the middle.
    void ShowCurrent();
    // Steps with the matches found afresh, from the current one.
    void Step(bool older);

    Terminal& term_;
    HistoryFind find_;
    bool open_ = false;
    int savedBack_ = 0;
    uint64_t savedPushed_ = 0;
};

// The receive log: its commands and its options.
class LogFacet {
public:
    LogFacet(Terminal& term, LogCommands& commands, TapFeed& feed) : term_(term), commands_(commands), feed_(feed) {}

    bool Active() const;
    // "LOG to file", "STOP logging", Alt+L.
    void ToFile();
    void Stop();
    void Toggle();
    // The command line's --log: logs into path at once, appending to what
    // the file holds; a file that cannot be opened is reported as "LOG to
    // file" reports it.
    void ToPath(const std::string& path);
    // A stamp at the start of each shown line; raw mode logs the port's
    // received bytes instead of the shown text. Both may change while the
    // log runs.
    void SetTimestamps(bool on);
    bool Timestamps() const;
    void SetRaw(bool on);
    bool Raw() const;

private:
    Terminal& term_;
    LogCommands& commands_;
    TapFeed& feed_;
};

// The byte monitor: open, it keeps a copy of every byte the port reads and
// writes; closed, it keeps nothing and the I/O thread copies nothing.
class MonitorFacet {
public:
    MonitorFacet(TapFeed& feed, Host& host) : feed_(feed), host_(host) {}

    void Open() { feed_.SetMonitorOpen(true); }
    void Close() { feed_.SetMonitorOpen(false); }
    bool IsOpen() const { return feed_.MonitorOpen(); }
    const ByteMonitor& Dump() const { return feed_.Monitor(); }
    void Pause(bool paused) { feed_.Monitor().SetPaused(paused); }
    void Clear() { feed_.Monitor().Clear(); }
    // Writes the shown dump to path; false when it could not be written.
    bool SaveTo(const std::string& path) const;
    // "save…": asks for a file and writes the dump; a failure is shown.
    void Save();
    // "copy": the shown dump to the clipboard.
    void Copy();

private:
    TapFeed& feed_;
    Host& host_;
};

// What a session replayed from a capture pretends about its link and paste,
// so that replies and the paste rules act as they did on the line.
class ReplayFacet {
public:
    explicit ReplayFacet(Terminal& term) : term_(term) {}

    // The link counts as online at this rate, without a port.
    void ActAsOnline(int32_t baud);
    // A paste counts as running (nothing is sent from it).
    void ActAsPasting();

private:
    Terminal& term_;
};

}  // namespace vx
