/*
 * Hands a front end's reads and commands on to the terminal's parts. Screen, history, status and
 * replay calls go straight to members of the terminal. The log commands also work with the tap
 * feed: where a log may already be running, the bytes held there are taken before the change, and
 * the feed is synced after it. Finding keeps state of its own: opening saves the view's place,
 * typing and stepping search again and move the view, ViewRow paints the matches into the rows,
 * and closing puts the view back.
 */
#include "session/facets.h"

#include <algorithm>
#include <array>

#include "common/host.h"
#include "common/plain_file.h"
#include "graphics/palette_file.h"
#include "terminal/history_commands.h"
#include "terminal/terminal.h"
#include "transfer/log_commands.h"

namespace vx {

// ------------------------------------------------------------------ screen

const TextSurface& ScreenFacet::Surface() const { return term_.surface; }
const TextLayer& ScreenFacet::Text() const { return term_.text; }
bool ScreenFacet::DrawSuspended() const { return term_.text.DrawSuspended; }
const History& ScreenFacet::HistoryView() const { return term_.history; }
const GraphicsLayer& ScreenFacet::Graphics() const { return term_.graphics; }
const Palette& ScreenFacet::Colours() const { return term_.palette; }

TerminalSnapshot ScreenFacet::Snapshot() const { return TakeSnapshot(term_); }

int ScreenFacet::CellWidth() const { return term_.CellWidth(); }
int ScreenFacet::CellHeight() const { return term_.CellHeight(); }
int ScreenFacet::ScreenWidth() const { return term_.ScreenWidth(); }
int ScreenFacet::ScreenHeight() const { return term_.ScreenHeight(); }

uint32_t ScreenFacet::Damage() const { return term_.surface.Damage(); }
uint32_t ScreenFacet::TakeDamage() { return term_.surface.TakeDamage(); }
void ScreenFacet::DamageAll() { term_.surface.DamageAll(); }

void ScreenFacet::SetCellSize(int width, int height) { term_.SetCellSize(width, height); }
// The screen's text must go into the history before the reset, which clears it. The reset comes
// last so that it runs with the new cell size.
void ScreenFacet::ChangeFont(int cellWidth, int cellHeight) {
    term_.KeepScreenInHistory();
    term_.SetCellSize(cellWidth, cellHeight);
    term_.ResetTerminal(true);
}

void ScreenFacet::SetBrightMode(int mode) { term_.text.BrightMode = mode; }

void ScreenFacet::ChooseFontColour(int choice) {
    term_.text.SetDefaultFg(ApplyFontColourChoice(choice, term_.palette, term_.SwapBW));
}

bool ScreenFacet::LoadPaletteFile(const std::string& path) {
    // The vx:: is needed: inside the class the member of the same name hides the free function,
    // and the unqualified call would not compile.
    return vx::LoadPaletteFile(path, term_.palette, term_.SwapBW);
}

PaletteEditorModel ScreenFacet::NewPaletteEditor() const { return PaletteEditorModel(term_.palette, term_.SwapBW); }

void ScreenFacet::CommitPaletteEditor(const PaletteEditorModel& editor) {
    CommitEditorPalette(editor, term_.palette, term_.SwapBW);
}

void ScreenFacet::ClearAtStart() { term_.ClearScreenAtStart(); }
void ScreenFacet::Reset(bool keepState) { term_.ResetTerminal(keepState); }

// ----------------------------------------------------------------- history

int HistoryFacet::Limit() const { return term_.history.Limit(); }
void HistoryFacet::SetLimit(int lines) { term_.history.SetLimit(lines); }
int HistoryFacet::Size() const { return term_.history.Size(); }
void HistoryFacet::Clear() { term_.history.Clear(); }
bool HistoryFacet::ViewScrolledBack() const { return term_.history.ViewScrolledBack(); }
void HistoryFacet::ScrollView(int lines) { term_.history.ScrollView(lines); }
std::string HistoryFacet::CopyView() const { return CopyViewWithHistory(term_); }
void HistoryFacet::Save() { SaveHistoryCommand(term_); }

// ------------------------------------------------------------------ status

StatusLineView StatusFacet::NextStatusLine(const StatusInputs& tick, const StatusLineView& shown) const {
    // Works on a copy of the caller's inputs; whatever the caller put into the three fields set
    // below is overwritten.
    StatusInputs in = tick;
    in.blinkPhase = window_.Cursor().phase;
    in.lampTest = window_.LampTest();
    in.modemLines = ReadStatusModemLines(term_);
    return ComputeStatusLine(term_, in, shown);
}

void StatusFacet::Note(std::string_view text, std::string_view detail) {
    term_.note.Post(std::string(text), std::string(detail), term_.clock.Now());
}

PopupMenuState StatusFacet::MenuState() const { return PopupMenuRules(term_); }

void StatusFacet::PostRefusal(int32_t code, int32_t d0, int32_t d1, int32_t d2, int32_t d3) {
    term_.errors.Post(code, d0, d1, d2, d3);
}

// ------------------------------------------------------------------ replay

void ReplayFacet::ActAsOnline(int32_t baud) {
    term_.link.LinkState = kOnline;
    term_.link.PortBaud = baud;
}

void ReplayFacet::ActAsPasting() {
    // Position and size are equal, so nothing is left to send, yet neither is zero.
    term_.paste.PastePos = 1;
    term_.paste.PasteSize = 1;
}

// --------------------------------------------------------------------- log

bool LogFacet::Active() const { return term_.log.LogActive(); }

void LogFacet::ToFile() {
    commands_.LogToFile();
    // Sync has to follow the command, so that the feed sees the log in the state the command left
    // it.
    feed_.Sync();
}

// What the tap holds still goes to the raw log it was received for.
void LogFacet::Stop() {
    feed_.Take();
    commands_.StopLogging();
    feed_.Sync();
}

void LogFacet::Toggle() {
    // The toggle may turn out to be a stop, so the held bytes are taken first, as in Stop.
    feed_.Take();
    commands_.ToggleLog();
    feed_.Sync();
}

void LogFacet::ToPath(const std::string& path) {
    commands_.LogToPath(path);
    feed_.Sync();
}

void LogFacet::SetTimestamps(bool on) { term_.log.SetTimestamps(on, &term_.clock); }

bool LogFacet::Timestamps() const { return term_.log.Timestamps(); }

void LogFacet::SetRaw(bool on) {
    // Bytes received before the switch are taken while the old mode still holds.
    feed_.Take();
    term_.log.SetRaw(on);
    feed_.Sync();
}

bool LogFacet::Raw() const { return term_.log.Raw(); }

// ----------------------------------------------------------------- monitor

bool MonitorFacet::SaveTo(const std::string& path) const { return ReplaceFile(path, feed_.Monitor().Text()); }

void MonitorFacet::Save() {
    const auto path = host_.ChooseSaveFile(MonitorSaveDialog());
    // Without a path nothing is written and nothing is shown; a message appears only when a chosen
    // file could not be written.
    if (path && !SaveTo(*path)) host_.ShowMessage(MonitorSaveError(*path));
}

void MonitorFacet::Copy() { host_.SetClipboardText(feed_.Monitor().Text()); }

// -------------------------------------------------------------------- find

void FindFacet::Open() {
    // A second Open is ignored. Otherwise it would save the place a search has scrolled to, and
    // Close would return there.
    if (open_) return;
    open_ = true;
    savedBack_ = term_.history.ViewBack();
    savedPushed_ = term_.history.Pushed();
    find_ = HistoryFind{};
}

// Back where the view was: on the same lines, which rows arriving since
// have moved further back.
void FindFacet::Close() {
    if (!open_) return;
    open_ = false;
    History& h = term_.history;
    int back = savedBack_;
    // A view at the bottom (0) stays at the bottom. Any other distance grows by the rows pushed
    // since Open: saved 10 back with 5 new rows gives 15. The cap keeps the 64-bit difference
    // within an int, and the clamp below covers a history that has become shorter.
    if (back != 0) back += static_cast<int>(std::min<uint64_t>(h.Pushed() - savedPushed_, History::kMaxLines));
    back = std::clamp(back, 0, h.Size());
    // ScrollView takes a relative move: to reach 15 back from 40 back it gets -25.
    h.ScrollView(back - h.ViewBack());
    find_ = HistoryFind{};
    // The highlights have to be painted over even when the view did not move.
    term_.surface.DamageAll();
}

void FindFacet::Search(std::string_view needle) { find_.Search(term_.history, term_.surface, needle); }

void FindFacet::SetText(std::string_view needle) {
    if (!open_) return;
    // Each text starts from where the view was when the bar opened.
    History& h = term_.history;
    const int saved = std::clamp(savedBack_, 0, h.Size());
    h.ScrollView(saved - h.ViewBack());
    Search(needle);
    find_.SelectNewestUpTo(ViewLineNumber(h, TextSurface::kRows - 1));
    ShowCurrent();
    term_.surface.DamageAll();
}

void FindFacet::Step(bool older) {
    if (!open_ || find_.Needle().empty()) return;
    const FindMatch* current = find_.CurrentMatch();
    // The match is copied, and the needle below too, because Search works on the same find_ that
    // holds them.
    const FindMatch from = current ? *current : FindMatch{};
    const bool hadCurrent = current != nullptr;
    Search(std::string(find_.Needle()));
    if (hadCurrent) {
        find_.StepFrom(from, older);
    } else {
        // With no match to step from, one is picked as SetText does, whichever direction was asked
        // for.
        find_.SelectNewestUpTo(ViewLineNumber(term_.history, TextSurface::kRows - 1));
    }
    ShowCurrent();
    term_.surface.DamageAll();
}

void FindFacet::Older() { Step(true); }

void FindFacet::Newer() { Step(false); }

void FindFacet::ShowCurrent() {
    const FindMatch* m = find_.CurrentMatch();
    if (!m) return;
    History& h = term_.history;
    const uint64_t top = ViewLineNumber(h, 0);
    // A match already in the view leaves the view alone, so stepping between visible matches does
    // not scroll.
    if (m->line >= top && m->line < top + TextSurface::kRows) return;
    // The match near the middle of the view, as far as the rows allow.
    const int64_t wantTop = static_cast<int64_t>(m->line) - TextSurface::kRows / 2;
    // The screen's first row has line number Pushed(), so the distance back is Pushed() minus the
    // wanted top line. With 500 pushed and a wanted top of 380 that is 120. The sums are signed
    // because a match in the first few lines gives a negative wanted top.
    const int64_t back = static_cast<int64_t>(h.Pushed()) - wantTop;
    const int clamped = static_cast<int>(std::clamp<int64_t>(back, 0, h.Size()));
    h.ScrollView(clamped - h.ViewBack());
}

void FindFacet::ViewRow(int r, TextSurface::Row& out) const {
    const History& h = term_.history;
    h.ViewRow(term_.surface, r, out);
    FindCells cells{};
    const int back = h.ViewBack();
    // The top rows of a scrolled view come from the history's end, the rest from the screen's
    // start. With 100 history rows and the view 10 back, view row 0 is history row 90, row 9 is
    // history row 99 and row 10 is screen row 0.
    if (r < back) {
        HistoryRowCells(h, h.Size() - back + r, cells);
    } else {
        ScreenRowCells(term_.surface, r - back, cells);
    }
    find_.Highlight(ViewLineNumber(h, r), cells, out);
}

std::optional<FindFacet::CopyViewPlace> FindFacet::CurrentInCopyView() const {
    const FindMatch* m = find_.CurrentMatch();
    if (!m) return std::nullopt;
    const History& h = term_.history;
    const uint64_t first = h.Pushed() - static_cast<uint64_t>(h.Size());
    if (m->line < first || m->line >= h.Pushed() + TextSurface::kRows) return std::nullopt;
    return CopyViewPlace{static_cast<int>(m->line - first), m->col, m->length};
}

}  // namespace vx
