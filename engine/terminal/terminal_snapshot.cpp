/*
 * Copies a terminal's state into a plain value, lists how two such copies differ, and writes one
 * as JSON. TakeSnapshot is the only function here that reads a live terminal; the others work on
 * finished copies. The comparison and the JSON each name their fields by hand, so a new field has
 * to be added to the copy, to a differences function and to a JSON function. Big fields are
 * shortened: differences name a few places and count the rest, and the JSON gives digests for
 * cells, history and pixels.
 */
#include "terminal/terminal_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "terminal/terminal.h"

namespace vx {

// Undoes PixelRuns: each run is written out count times, row after row as the layer held the
// pixels.
std::vector<Rgb> TerminalSnapshot::Pixels() const {
    std::vector<Rgb> out;
    for (const PixelRun& run : pixelRuns) out.insert(out.end(), run.count, run.colour);
    return out;
}

namespace {

// Runs of one colour; a block of pixels all of the run's colour is passed
// with one memcmp (the block against itself one pixel on), which keeps an
// instrumented fuzzing build fast.
std::vector<TerminalSnapshot::PixelRun> PixelRuns(const std::vector<Rgb>& px) {
    // With 600 equal pixels j goes 1, 257, 513; a further block would pass the end, so the single
    // steps finish the run at 600.
    constexpr size_t kBlock = 256;
    std::vector<TerminalSnapshot::PixelRun> runs;
    const size_t n = px.size();
    for (size_t i = 0; i < n;) {
        const Rgb colour = px[i];
        // Starting one past i gives each run at least one pixel, so the outer loop always moves
        // on. It also makes px[j - 1] a pixel of the run's colour, which the block compare relies
        // on.
        size_t j = i + 1;
        while (j + kBlock <= n && std::memcmp(&px[j - 1], &px[j], kBlock * sizeof(Rgb)) == 0) j += kBlock;
        while (j < n && px[j] == colour) ++j;
        runs.push_back({static_cast<uint32_t>(j - i), colour});
        i = j;
    }
    return runs;
}

}  // namespace

// No lock is taken and the fields are read one after another, so the terminal must not change
// during the call if the copy is to show a single moment. The link, the rings, the log and the
// paste are not part of it.
TerminalSnapshot TakeSnapshot(const Terminal& t) {
    TerminalSnapshot s;
    for (int r = 0; r < kRows; ++r) {
        s.grid[static_cast<size_t>(r)] = std::string(t.surface.GridRow(r));
        s.cells[static_cast<size_t>(r)] = t.surface.RowAt(r);
    }
    // The rows must exist before the loop, because RowAt fills a row that is handed to it.
    s.history.resize(static_cast<size_t>(t.history.Size()));
    for (int i = 0; i < t.history.Size(); ++i) t.history.RowAt(i, s.history[static_cast<size_t>(i)]);

    const TextLayer& x = t.text;
    s.cursorCol = x.CursorCol;
    s.cursorRow = x.CursorRow;
    s.scrollTop = x.ScrollTop;
    s.scrollBottom = x.ScrollBottom;
    s.fgIndex = x.FgIndex;
    s.bgIndex = x.BgIndex;
    s.defaultFg = x.DefaultFg;
    s.defaultBg = x.DefaultBg;
    s.textStyle = x.TextStyle;
    s.dimText = x.DimText;
    s.reverseVideo = x.ReverseVideo;
    s.insertMode = x.InsertMode;
    s.brightMode = x.BrightMode;
    s.cursorEnabled = x.CursorEnabled;
    s.lfReturnsCarriage = x.LfReturnsCarriage;
    s.mouseModes = t.vt.MouseModes;
    s.drawSuspended = x.DrawSuspended;
    s.savedCursor = t.vt.SavedCursor;
    s.palette = t.palette.All();
    s.swapBW = t.SwapBW;

    const GraphicsLayer& g = t.graphics;
    s.cellWidth = t.CellWidth();
    s.cellHeight = t.CellHeight();
    s.inkColour = g.InkColour;
    s.inkWidth = g.InkWidth;
    s.penX = g.PenX;
    s.penY = g.PenY;
    s.graphicsVisible = g.Visible;
    s.graphicsWidth = g.Width();
    s.graphicsHeight = g.Height();
    s.pixelRuns = PixelRuns(g.Pixels());

    // Copies the collected bytes unchanged, zeros and control bytes included; they are escaped
    // only when Quoted prints them.
    const auto text = [](std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); };
    s.escActive = t.vt.EscActive;
    s.escCollected = text(t.vt.EscBuffer());
    s.gfxActive = t.gfx.GfxActive;
    s.gfxCollected = text(t.gfx.GfxBuffer());
    s.skipLf = t.gfx.SkipLf;
    s.held = t.pump.Held();
    s.replyHeld = t.pump.ReplyHeld();
    s.lastChar = x.LastChar;
    s.lastKey = x.LastKey;
    s.bellCount = x.BellCount.load();
    return s;
}

namespace {

// Bytes as text: printable ASCII as itself, the rest escaped (\xNN for the
// differences, \u00NN in JSON).
std::string Quoted(std::string_view s, bool json) {
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, a byte such as E9 would be negative and print as ffffffe9; the
        // cast keeps it at two digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, json ? "\\u%04x" : "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

// At least six digits, with zeros in front: the value 255 gives #0000ff.
std::string Hex(Rgb c) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(c));
    return buf;
}

// Both bits set give "bold underline", neither gives "plain". Other bits are not shown, so two
// styles that differ only there would read the same.
std::string StyleText(uint8_t style) {
    std::string s;
    if (style & kStyleBold) s += "bold";
    if (style & kStyleUnderline) s += s.empty() ? "underline" : " underline";
    return s.empty() ? "plain" : s;
}

// A plain A in bold might read "'A' bold #ffffff on #000000"; a glyph outside printable ASCII is
// given as a number such as 0x07.
std::string CellText(const SurfaceCell& c) {
    char glyph[8];
    if (c.glyph >= 0x20 && c.glyph < 0x7F) {
        std::snprintf(glyph, sizeof glyph, "'%c'", c.glyph);
    } else {
        std::snprintf(glyph, sizeof glyph, "0x%02x", c.glyph);
    }
    return std::string(glyph) + " " + StyleText(c.style) + " " + Hex(c.fg) + " on " + Hex(c.bg);
}

std::string SlotText(const SavedCursorSlot& s) {
    return "col " + std::to_string(s.col) + " row " + std::to_string(s.row) + " fg " + std::to_string(s.fg) + " bg " +
           std::to_string(s.bg) + " " + StyleText(s.style) + (s.dim ? " dim" : "") + (s.reverse ? " reverse" : "");
}

// For a row of spaces only, find_last_not_of gives npos, and adding 1 wraps to 0, so the result is
// empty.
std::string Trimmed(std::string_view s) { return std::string(s.substr(0, s.find_last_not_of(' ') + 1)); }

// The branches are chosen at compile time, because a string could not be cast to a number. Bool is
// caught before the numeric branch and so reads true or false, not 1 or 0.
template <class T>
std::string Show(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Quoted(v, false);
    } else {
        return std::to_string(static_cast<long long>(v));
    }
}

// The difference lines, in the snapshot's order.
class Differences {
public:
    // Limit for each group of places; a group ends at EndPlaces.
    static constexpr int kShownPlaces = 3;

    template <class T>
    void Field(std::string_view name, const T& a, const T& b) {
        if (a != b) Line(name, Show(a), Show(b));
    }
    void Line(std::string_view name, const std::string& a, const std::string& b) {
        lines_.push_back(std::string(name) + ": " + a + " vs " + b);
    }

    // One of many places of a big field (a cell, a row): the first few are
    // named, the rest counted by EndPlaces.
    void Place(const std::string& name, const std::string& a, const std::string& b) {
        // The count goes up even when no line is written, since EndPlaces needs the total. Five
        // differing cells give three lines and then "cells: 2 more differ".
        if (places_++ < kShownPlaces) Line(name, a, b);
    }
    void EndPlaces(std::string_view what) {
        if (places_ > kShownPlaces)
            lines_.push_back(std::string(what) + ": " + std::to_string(places_ - kShownPlaces) + " more differ");
        // Without this reset the next group would start with the old count and name fewer places,
        // or none.
        places_ = 0;
    }

    // Moves the lines out, so it is meant as the last call on the object.
    std::vector<std::string> Take() { return std::move(lines_); }

private:
    std::vector<std::string> lines_;
    int places_ = 0;
};

void ScreenDifferences(Differences& d, const TerminalSnapshot& a, const TerminalSnapshot& b) {
    for (int r = 0; r < kRows; ++r) {
        const std::string& ra = a.grid[static_cast<size_t>(r)];
        const std::string& rb = b.grid[static_cast<size_t>(r)];
        // Whole rows are compared, but the message drops the trailing spaces. Row numbers in the
        // messages count from 1.
        if (ra != rb)
            d.Place("grid row " + std::to_string(r + 1), Quoted(Trimmed(ra), false), Quoted(Trimmed(rb), false));
    }
    d.EndPlaces("grid rows");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const SurfaceCell& ca = a.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const SurfaceCell& cb = b.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // The column comes before the row: r = 0 and c = 4 is reported as "cell 5,1".
            if (ca != cb)
                d.Place("cell " + std::to_string(c + 1) + "," + std::to_string(r + 1), CellText(ca), CellText(cb));
        }
    d.EndPlaces("cells");
    d.Field("history size", a.history.size(), b.history.size());
    // Only indexes that both histories have are compared; the rest shows up in the size line
    // above. Rows are paired by index, so an extra row at the front can make many later pairs
    // differ.
    for (size_t i = 0; i < std::min(a.history.size(), b.history.size()); ++i) {
        const TextSurface::Row& ra = a.history[i];
        const TextSurface::Row& rb = b.history[i];
        if (ra == rb) continue;
        // The scan for the first differing cell has no bound of its own. It stops because equal
        // rows were skipped just above, so that check must stay.
        size_t c = 0;
        while (ra[c] == rb[c]) ++c;
        d.Place("history row " + std::to_string(i + 1) + " cell " + std::to_string(c + 1), CellText(ra[c]),
                CellText(rb[c]));
    }
    d.EndPlaces("history rows");
}

void TextDifferences(Differences& d, const TerminalSnapshot& a, const TerminalSnapshot& b) {
    d.Field("cursorCol", a.cursorCol, b.cursorCol);
    d.Field("cursorRow", a.cursorRow, b.cursorRow);
    d.Field("scrollTop", a.scrollTop, b.scrollTop);
    d.Field("scrollBottom", a.scrollBottom, b.scrollBottom);
    d.Field("fgIndex", a.fgIndex, b.fgIndex);
    d.Field("bgIndex", a.bgIndex, b.bgIndex);
    d.Field("defaultFg", a.defaultFg, b.defaultFg);
    d.Field("defaultBg", a.defaultBg, b.defaultBg);
    // Written out with Line instead of Field, which would show the style as a bare number. The
    // saved cursor below is treated likewise, having several parts to show.
    if (a.textStyle != b.textStyle) d.Line("textStyle", StyleText(a.textStyle), StyleText(b.textStyle));
    d.Field("dimText", a.dimText, b.dimText);
    d.Field("reverseVideo", a.reverseVideo, b.reverseVideo);
    d.Field("insertMode", a.insertMode, b.insertMode);
    d.Field("brightMode", a.brightMode, b.brightMode);
    d.Field("cursorEnabled", a.cursorEnabled, b.cursorEnabled);
    d.Field("lfReturnsCarriage", a.lfReturnsCarriage, b.lfReturnsCarriage);
    d.Field("mouseModes", a.mouseModes, b.mouseModes);
    d.Field("drawSuspended", a.drawSuspended, b.drawSuspended);
    if (a.savedCursor != b.savedCursor) d.Line("savedCursor", SlotText(a.savedCursor), SlotText(b.savedCursor));
    // Palette places are numbered from 0, unlike rows and cells, and their values are shown as
    // decimal numbers.
    for (size_t i = 0; i < a.palette.size(); ++i)
        if (a.palette[i] != b.palette[i])
            d.Place("palette " + std::to_string(i), std::to_string(a.palette[i]), std::to_string(b.palette[i]));
    d.EndPlaces("palette");
    d.Field("swapBW", a.swapBW, b.swapBW);
}

void GraphicsDifferences(Differences& d, const TerminalSnapshot& a, const TerminalSnapshot& b) {
    d.Field("cellWidth", a.cellWidth, b.cellWidth);
    d.Field("cellHeight", a.cellHeight, b.cellHeight);
    if (a.inkColour != b.inkColour) d.Line("inkColour", Hex(a.inkColour), Hex(b.inkColour));
    d.Field("inkWidth", a.inkWidth, b.inkWidth);
    if (a.penX != b.penX || a.penY != b.penY)
        d.Line("pen", std::to_string(a.penX) + "," + std::to_string(a.penY),
               std::to_string(b.penX) + "," + std::to_string(b.penY));
    d.Field("graphicsVisible", a.graphicsVisible, b.graphicsVisible);
    // With different sizes the same index means another position, so the pixels are not compared.
    if (a.graphicsWidth != b.graphicsWidth || a.graphicsHeight != b.graphicsHeight) {
        d.Line("graphics size", std::to_string(a.graphicsWidth) + "x" + std::to_string(a.graphicsHeight),
               std::to_string(b.graphicsWidth) + "x" + std::to_string(b.graphicsHeight));
        return;
    }
    // Saves expanding both images when they are equal. Past this point at least one pixel differs,
    // as long as both run lists come from PixelRuns; the use of pa[first] below depends on it.
    if (a.pixelRuns == b.pixelRuns) return;
    const std::vector<Rgb> pa = a.Pixels(), pb = b.Pixels();
    // Both vectors are indexed together below, so their lengths must match.
    if (pa.size() != pb.size()) {
        d.Line("pixels", std::to_string(pa.size()), std::to_string(pb.size()));
        return;
    }
    // differ counts all differing pixels, while first is set only when the count was still 0, so
    // it keeps the lowest index.
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        if (pa[i] != pb[i] && differ++ == 0) first = i;
    // At least 1, so that the division below is defined for a width of 0. With width 640, index
    // 1290 is reported as 10,2.
    const size_t w = static_cast<size_t>(std::max(a.graphicsWidth, 1));
    d.Line("pixels",
           std::to_string(differ) + " differ, first at " + std::to_string(first % w) + "," + std::to_string(first / w) +
               ": " + Hex(pa[first]),
           Hex(pb[first]));
}

// The collected bytes go through Quoted by way of Show, so an unfinished sequence stays readable
// even with control bytes in it.
void InterpreterDifferences(Differences& d, const TerminalSnapshot& a, const TerminalSnapshot& b) {
    d.Field("escActive", a.escActive, b.escActive);
    d.Field("escCollected", a.escCollected, b.escCollected);
    d.Field("gfxActive", a.gfxActive, b.gfxActive);
    d.Field("gfxCollected", a.gfxCollected, b.gfxCollected);
    d.Field("skipLf", a.skipLf, b.skipLf);
    d.Field("held", a.held, b.held);
    d.Field("replyHeld", a.replyHeld, b.replyHeld);
    d.Field("lastChar", a.lastChar, b.lastChar);
    d.Field("lastKey", a.lastKey, b.lastKey);
    d.Field("bellCount", a.bellCount, b.bellCount);
}

}  // namespace

// An empty result means that no compared field differs. The order of the calls is the order of the
// lines.
std::vector<std::string> SnapshotDifferences(const TerminalSnapshot& a, const TerminalSnapshot& b) {
    Differences d;
    ScreenDifferences(d, a, b);
    TextDifferences(d, a, b);
    GraphicsDifferences(d, a, b);
    InterpreterDifferences(d, a, b);
    return d.Take();
}

namespace {

// FNV-1a over the values' bytes, low byte first.
class Digest {
public:
    // Bytes are taken by shifting, so the digest does not depend on the machine's byte order. The
    // value 0x0102 with two bytes feeds 02 and then 01. The xor has to come before the
    // multiplication, as FNV-1a demands.
    void Add(uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            h_ ^= (v >> (8 * i)) & 0xFF;
            h_ *= 0x100000001b3ull;
        }
    }
    // Each cell feeds ten bytes, field by field, so padding inside the struct cannot get in.
    // Changing the order or a width changes each digest of a row, and stored ones no longer match.
    void Add(const TextSurface::Row& row) {
        for (const SurfaceCell& c : row) {
            Add(c.glyph, 1);
            Add(c.style, 1);
            Add(c.fg, 4);
            Add(c.bg, 4);
        }
    }
    // The quotes are part of the text: as a JSON number, 64 bits could lose digits in readers that
    // use doubles.
    std::string Text() const {
        char buf[24];
        std::snprintf(buf, sizeof buf, "\"%016llx\"", static_cast<unsigned long long>(h_));
        return buf;
    }

private:
    // The FNV-1a 64-bit starting value. With nothing added it is also the result, so an empty
    // history gives "cbf29ce484222325".
    uint64_t h_ = 0xcbf29ce484222325ull;
};

std::string StyleJson(uint8_t style) {
    std::string s = "[";
    if (style & kStyleBold) s += "\"bold\"";
    // The string already holds the opening bracket, so a size above 1 means that bold was written
    // and a comma is needed. No style gives [].
    if (style & kStyleUnderline) s += std::string(s.size() > 1 ? "," : "") + "\"underline\"";
    return s + "]";
}

// The keys the state file had before the snapshot, first and in their order.
void FirstKeysJson(std::ostream& j, const TerminalSnapshot& s) {
    // Needed because a stream prints a bool as 1 or 0 by default, which JSON would read as a
    // number.
    auto b = [](bool v) { return v ? "true" : "false"; };
    // Each line ends with a comma, so other keys must follow. lastChar is cast to int because a
    // stream would print a uint8_t as a character.
    j << "  \"cursorCol\": " << s.cursorCol << ",\n"
      << "  \"cursorRow\": " << s.cursorRow << ",\n"
      << "  \"scrollTop\": " << s.scrollTop << ",\n"
      << "  \"scrollBottom\": " << s.scrollBottom << ",\n"
      << "  \"fgIndex\": " << s.fgIndex << ",\n"
      << "  \"bgIndex\": " << s.bgIndex << ",\n"
      << "  \"defaultFg\": " << s.defaultFg << ",\n"
      << "  \"textStyle\": " << StyleJson(s.textStyle) << ",\n"
      << "  \"dimText\": " << b(s.dimText) << ",\n"
      << "  \"reverseVideo\": " << b(s.reverseVideo) << ",\n"
      << "  \"insertMode\": " << b(s.insertMode) << ",\n"
      << "  \"cursorEnabled\": " << b(s.cursorEnabled) << ",\n"
      << "  \"mouseModes\": " << s.mouseModes << ",\n"
      << "  \"bellCount\": " << static_cast<int>(s.bellCount) << ",\n"
      << "  \"lastChar\": " << static_cast<int>(s.lastChar) << ",\n"
      << "  \"inkColour\": " << ToColourNumber(s.inkColour) << ",\n"
      << "  \"inkWidth\": " << s.inkWidth << ",\n"
      << "  \"penX\": " << s.penX << ",\n"
      << "  \"penY\": " << s.penY << ",\n"
      << "  \"graphicsVisible\": " << b(s.graphicsVisible) << ",\n"
      << "  \"cellWidth\": " << s.cellWidth << ",\n"
      << "  \"cellHeight\": " << s.cellHeight << ",\n"
      << "  \"screenWidth\": " << kCols * s.cellWidth << ",\n"
      << "  \"screenHeight\": " << kRows * s.cellHeight << ",\n"
      << "  \"escActive\": " << b(s.escActive) << ",\n"
      << "  \"gfxActive\": " << b(s.gfxActive) << ",\n";
}

// Carries on inside the object FirstKeysJson began and also ends with a comma, so BigKeysJson has
// to come after it.
void MoreKeysJson(std::ostream& j, const TerminalSnapshot& s) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    const SavedCursorSlot& c = s.savedCursor;
    j << "  \"pendingWrap\": " << b(s.PendingWrap()) << ",\n"
      << "  \"defaultBg\": " << s.defaultBg << ",\n"
      << "  \"brightMode\": " << s.brightMode << ",\n"
      << "  \"lfReturnsCarriage\": " << b(s.lfReturnsCarriage) << ",\n"
      << "  \"drawSuspended\": " << b(s.drawSuspended) << ",\n"
      << "  \"savedCursor\": {\"col\": " << c.col << ", \"row\": " << c.row << ", \"fg\": " << c.fg
      << ", \"bg\": " << c.bg << ", \"style\": " << StyleJson(c.style) << ", \"dim\": " << b(c.dim)
      << ", \"reverse\": " << b(c.reverse) << "},\n"
      << "  \"palette\": [";
    // The comma goes before each entry but the first, so none is left over at the end, which JSON
    // does not allow.
    for (size_t i = 0; i < s.palette.size(); ++i) j << (i ? ", " : "") << s.palette[i];
    j << "],\n"
      << "  \"swapBW\": " << b(s.swapBW) << ",\n"
      << "  \"escCollected\": " << Quoted(s.escCollected, true) << ",\n"
      << "  \"gfxCollected\": " << Quoted(s.gfxCollected, true) << ",\n"
      << "  \"skipLf\": " << b(s.skipLf) << ",\n"
      << "  \"held\": " << b(s.held) << ",\n"
      << "  \"replyHeld\": " << b(s.replyHeld) << ",\n"
      << "  \"lastKey\": " << static_cast<int>(s.lastKey) << ",\n";
}

// Closes the list of keys: its last one has no comma, so a new key must be put in before it. The
// grid is written in full with trailing spaces, the larger fields as digests.
void BigKeysJson(std::ostream& j, const TerminalSnapshot& s) {
    j << "  \"grid\": [\n";
    for (size_t r = 0; r < s.grid.size(); ++r)
        j << "    " << Quoted(s.grid[r], true) << (r + 1 < s.grid.size() ? ",\n" : "\n");
    Digest cells, history, pixels;
    // Rows are fed without a mark between them; for the history the row count is written as a key
    // of its own.
    for (const TextSurface::Row& row : s.cells) cells.Add(row);
    for (const TextSurface::Row& row : s.history) history.Add(row);
    size_t lit = 0;
    for (const TerminalSnapshot::PixelRun& run : s.pixelRuns) {
        // Feeding pixel by pixel makes the digest depend on the image alone and not on how it is
        // cut into runs.
        for (uint32_t k = 0; k < run.count; ++k) pixels.Add(run.colour, 4);
        // A pixel counts as lit when its colour value is not 0.
        if (run.colour != 0) lit += run.count;
    }
    j << "  ],\n"
      << "  \"cellsDigest\": " << cells.Text() << ",\n"
      << "  \"historyRows\": " << s.history.size() << ",\n"
      << "  \"historyDigest\": " << history.Text() << ",\n"
      << "  \"graphicsWidth\": " << s.graphicsWidth << ",\n"
      << "  \"graphicsHeight\": " << s.graphicsHeight << ",\n"
      << "  \"pixelsLit\": " << lit << ",\n"
      << "  \"pixelsDigest\": " << pixels.Text() << "\n";
}

}  // namespace

// The three parts must run in this order, since only the last one leaves out the comma at its end.
// The text closes with a line break.
std::string SnapshotJson(const TerminalSnapshot& s) {
    std::ostringstream j;
    j << "{\n";
    FirstKeysJson(j, s);
    MoreKeysJson(j, s);
    BigKeysJson(j, s);
    j << "}\n";
    return j.str();
}

}  // namespace vx
