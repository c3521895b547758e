/*
 * Recognises escape sequences in the received bytes and carries them out on the text layer. Bytes
 * arrive singly through VtProcess, with CollectParameterRun taking parameter bytes in bulk, or as
 * complete sequences through WholeSequences, which takes nothing while a sequence is half
 * collected. Both ways fill params_ first and then dispatch to ControlSequence or EscSequence,
 * whose handlers read it. An accepted sequence is only time-stamped, while a rejected one is
 * handed back to the caller byte for byte, so a handler must decide to reject before it changes
 * any state.
 */
#include "terminal/vt_interpreter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "common/control_bytes.h"

namespace vx {

namespace {

// These must be the same bytes ParseUpTo passes over, since VtProcess finds the end of a sequence
// with this table and then parses it with that method. Any other byte, such as ':' or a control
// byte, counts as the final byte and is rejected by the dispatch.
constexpr std::array<bool, 256> kParamByte = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    t[';'] = true;
    t['?'] = true;
    return t;
}();

bool IsParamByte(uint8_t b) { return kParamByte[b]; }

// A decimal field of digits: empty or beyond 32 bits gives nothing.
bool ParseInt(std::string_view s, int32_t& out) {
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Testing after every digit keeps v small enough that the next multiplication by ten
        // cannot overflow 64 bits.
        if (v > INT32_MAX) return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// Walks the ";"-separated fields of P in order; a field that is empty or
// does not fit 32 bits reads as 0.
class FieldReader {
public:
    // For "5;;7" Next gives 5, 0, 7 and from then on 0: after the last field pos_ lies beyond the
    // end of the text, which the test in Next catches before substr could throw.
    explicit FieldReader(std::string_view p) : p_(p) {}
    int32_t Next() {
        const size_t semi = p_.find(';', pos_);
        const size_t end = semi == std::string_view::npos ? p_.size() : semi;
        int32_t v = 0;
        if (pos_ <= p_.size() && !ParseInt(p_.substr(pos_, end - pos_), v)) v = 0;
        pos_ = end + 1;
        return v;
    }

private:
    std::string_view p_;
    size_t pos_ = 0;
};

int32_t OneIfZero(int32_t n) { return n == 0 ? 1 : n; }

}  // namespace

// Reads the parameter of a sequence that takes at most one number. No parameter gives 0, "5" gives
// 5, while "5;6", "?5" and a number beyond 32 bits return false and leave out untouched.
bool CsiParams::Single(int32_t& out) const {
    if (length_ == 0) {
        out = 0;
        return true;
    }
    // With one field, the last is the only one.
    if (question_ || fields_ != 1 || lastOverflow_) return false;
    out = values_[0];
    return true;
}

// Returns the index of the first byte that is no parameter byte: "12;5H" stores 12 and 5, counts
// two fields and returns 4. If limit comes first it returns limit with the field count and length
// not updated, though values_ may already be overwritten, so the members count only when the
// result is below limit.
size_t CsiParams::ParseUpTo(const uint8_t* p, size_t limit) {
    // Locals, not members: the byte pointer may alias them, which would keep
    // the compiler from holding them in registers.
    constexpr uint64_t kTooBig = uint64_t{INT32_MAX} + 1;
    uint64_t current = 0;  // held at kTooBig once beyond 32 bits
    bool question = false;
    int fields = 0;
    auto endField = [&] {
        // Fields past kKeptFields are counted but not stored, so the count stays right and their
        // values have to be read from the text again. A number that is too big is stored as 0.
        if (fields < kKeptFields)
            values_[static_cast<size_t>(fields)] = current < kTooBig ? static_cast<int32_t>(current) : 0;
        ++fields;
    };
    size_t i = 0;
    for (;; ++i) {
        for (; i < limit; ++i) {
            // Unsigned, so a byte below '0' wraps to a huge value and one comparison rejects both
            // sides of the digit range.
            const uint32_t digit = p[i] - uint32_t{'0'};
            if (digit > 9) break;
            current = current * 10 + digit;
            if (current > INT32_MAX) {
                // Beyond 32 bits the rest of the digits only need skipping.
                current = kTooBig;
                while (i + 1 < limit && p[i + 1] - uint32_t{'0'} <= 9) ++i;
            }
        }
        if (i == limit) return i;
        if (p[i] == ';') {
            endField();
            current = 0;
        } else if (p[i] == '?') {
            question = true;
        } else {
            break;
        }
    }
    endField();
    question_ = question;
    lastOverflow_ = current == kTooBig;
    fields_ = fields;
    length_ = i;
    return i;
}

// Field numbers start at 1. The text is walked from its beginning on each call, so the cost grows
// with i.
int32_t CsiParams::FieldBeyondKept(int i, std::string_view p) {
    FieldReader r(p);
    int32_t v = 0;
    for (int k = 1; k <= i; ++k) v = r.Next();
    return v;
}

// Returns the bytes that are not part of a sequence, or an empty span while one is being collected
// or was accepted. The span points into this object (single_ or released_), so it must be used
// before more bytes are fed in.
std::span<const uint8_t> VtInterpreter::VtProcess(uint8_t b) {
    if (b == kEsc) EscActive = true;
    if (!EscActive) {
        single_ = b;
        return {&single_, 1};
    }
    buffer_[length_++] = b;
    if (length_ == 1) return {};
    // The byte is stored before this test, so buffer_ and released_ must both hold kMaxSequence +
    // 1 bytes.
    if (length_ > kMaxSequence) return Finish(Outcome::Reject);

    if (buffer_[1] == '[') {
        if (length_ == 2) return {};
        if (IsParamByte(b)) return {};
        // The range includes the final byte, which makes the parser stop before its limit and
        // store its results. For ESC [ 5 A, length_ is 4: the parser sees "5A" and p is "5".
        params_.ParseUpTo(buffer_.data() + 2, length_ - 2);
        std::string_view p(reinterpret_cast<const char*>(buffer_.data()) + 2, length_ - 3);
        return Finish(ControlSequence(b, p));
    }
    // length_ == 2 here: ESC and one byte.
    return Finish(EscSequence(b));
}

size_t VtInterpreter::CollectParameterRun(const uint8_t* bytes, size_t n) {
    // Until two bytes are in, buffer_[1] may still hold a byte of the previous sequence, so the
    // length is tested first.
    if (!EscActive || length_ < 2 || buffer_[1] != '[') return 0;
    // Room until the sequence limit; the byte past it must go through
    // VtProcess to be rejected.
    const size_t room = kMaxSequence - length_;
    const size_t limit = std::min(n, room);
    size_t k = 0;
    while (k < limit && IsParamByte(bytes[k])) {
        buffer_[length_ + k] = bytes[k];
        ++k;
    }
    length_ += k;
    return k;
}

// Flattened: most of a short sequence's cost was calls from one small
// step to the next (parser, dispatch, handler, stamp).
[[gnu::flatten]] size_t VtInterpreter::WholeSequences(const uint8_t* bytes, size_t n,
                                                      std::span<const uint8_t>& released) {
    released = {};
    size_t taken = 0;
    while (taken < n && bytes[taken] == kEsc) {
        const size_t k = WholeSequence(bytes + taken, n - taken, released);
        taken += k;
        // Stops at the first rejected sequence, because the next one would replace released before
        // the caller saw it. A refused reply also ends the run, with its sequence already counted
        // as taken.
        if (k == 0 || !released.empty() || replies_.ReplyRefused()) break;
    }
    return taken;
}

// Handles one sequence straight from the input without filling buffer_. A return of 0 means that
// nothing was carried out and the same bytes must go through VtProcess.
size_t VtInterpreter::WholeSequence(const uint8_t* bytes, size_t n, std::span<const uint8_t>& released) {
    // ENQ is answered by the pump and never reaches the interpreter, so a
    // sequence with one inside goes byte by byte.
    if (EscActive || n < 2 || bytes[1] == kEnq) return 0;
    if (bytes[1] != '[') return FinishWhole(EscSequence(bytes[1]), bytes, 2, released);
    // Long sequences take the byte-by-byte path to their limit.
    const size_t limit = std::min(n, kMaxSequence - 1);
    const size_t end = 2 + params_.ParseUpTo(bytes + 2, limit - 2);
    // No final byte within reach: the sequence is cut off by the end of the input or too long for
    // this path. For ESC [ 1 ; 5 H, end is 5, p is "1;5" and six bytes are taken.
    if (end >= limit || bytes[end] == kEnq) return 0;
    const std::string_view p(reinterpret_cast<const char*>(bytes) + 2, end - 2);
    return FinishWhole(ControlSequence(bytes[end], p), bytes, end + 1, released);
}

// Returns n for a rejected sequence too: its bytes are consumed from the input and come back
// through released.
size_t VtInterpreter::FinishWhole(Outcome o, const uint8_t* bytes, size_t n, std::span<const uint8_t>& released) {
#if VX_CHECK_INVARIANTS
    text_.CheckInvariants();
#endif
    if (o == Outcome::Accept) {
        escapes_.Mark(Now());
        released = {};
    } else {
        released = Release(bytes, n);
    }
    return n;
}

std::span<const uint8_t> VtInterpreter::Release(const uint8_t* bytes, size_t n) {
    // Copied because the source may be buffer_, which the next sequence overwrites. The span holds
    // until the next rejection.
    std::memcpy(released_.data(), bytes, n);
    return {released_.data(), n};
}

std::span<const uint8_t> VtInterpreter::Finish(Outcome o) {
    if (o == Outcome::Collecting) return {};
    // The length is kept aside because the state is cleared for the next sequence before the
    // rejected bytes are released.
    const size_t n = length_;
    length_ = 0;
    EscActive = false;
#if VX_CHECK_INVARIANTS
    text_.CheckInvariants();
#endif
    if (o == Outcome::Accept) {
        escapes_.Mark(Now());
        return {};
    }
    return Release(buffer_.data(), n);
}

// One small handler per final byte, so the dispatch stays a plain jump and
// the common sequences do not pay for the set-up of the rare ones.
VtInterpreter::Outcome VtInterpreter::ControlSequence(uint8_t final, std::string_view p) {
    switch (final) {
        case 'A': return CursorUp();
        case 'B': return CursorDown();
        case 'C': return CursorSideways(+1);
        case 'D': return CursorSideways(-1);
        case 'H':
        case 'f': return CursorPosition(p);
        case 'J': return EraseInDisplay();
        case 'K': return EraseInLine();
        case 'L': return ScrollLines(-1);
        case 'M': return ScrollLines(+1);
        case 'P': return ShiftCharacters(-1);
        case '@': return ShiftCharacters(+1);
        case 'X': return EraseCharacters();
        case 'm': return SelectGraphicRendition(p);
        case 'n': return DeviceStatusReport();
        case 'r': return ScrollRegion(p);
        case 'h': return SetMode(p, true);
        case 'l': return SetMode(p, false);
        default: return Outcome::Reject;
    }
}

// Cursor up, stopping at the top margin from inside the region.
VtInterpreter::Outcome VtInterpreter::CursorUp() {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    const int64_t target = int64_t{t.CursorRow} - OneIfZero(v);
    // With region 5..20, going up 10 from row 8 stops at 5, and from row 3, already above the
    // region, at 1. A cursor below the region also stops at ScrollTop.
    const int64_t row = t.CursorRow < t.ScrollTop ? target : std::max<int64_t>(target, t.ScrollTop);
    t.SetCursor(-1, static_cast<int>(std::clamp<int64_t>(row, 1, kRows)));
    return Outcome::Accept;
}

// Cursor down, stopping at the bottom margin from inside the region.
VtInterpreter::Outcome VtInterpreter::CursorDown() {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    // In 64 bits, since a count may be as large as INT32_MAX and adding the row to it would
    // overflow 32.
    const int64_t target = int64_t{t.CursorRow} + OneIfZero(v);
    const int64_t row = t.CursorRow > t.ScrollBottom ? target : std::min<int64_t>(target, t.ScrollBottom);
    t.SetCursor(-1, static_cast<int>(std::clamp<int64_t>(row, 1, kRows)));
    return Outcome::Accept;
}

// Cursor forward (+1) or back (-1).
VtInterpreter::Outcome VtInterpreter::CursorSideways(int dir) {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    // Movement stays on the row: 10 back from column 5 gives -5, clamped to 1, with no wrap to the
    // line above.
    const int64_t col = int64_t{t.CursorCol} + dir * int64_t{OneIfZero(v)};
    t.SetCursor(static_cast<int>(std::clamp<int64_t>(col, 1, kCols)), -1);
    return Outcome::Accept;
}

VtInterpreter::Outcome VtInterpreter::CursorPosition(std::string_view p) {
    TextLayer& t = text_;
    const int count = params_.Count();
    if (count < 0 || count > 2) return Outcome::Reject;
    if (count == 0) {
        t.SetCursor(1, 1);
    } else if (count == 1) {
        t.SetCursor(1, OneIfZero(Field(p, 1)));
    } else {
        // The sequence names the row first, SetCursor takes the column first: "5;10" becomes
        // SetCursor(10, 5). Values past the screen edge are clamped there.
        t.SetCursor(OneIfZero(Field(p, 2)), OneIfZero(Field(p, 1)));
    }
    return Outcome::Accept;
}

VtInterpreter::Outcome VtInterpreter::EraseInDisplay() {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    if (v == 0) {
        t.ClearRect(t.CursorCol, t.CursorRow, kCols, t.CursorRow);
        // On the last row there is nothing below to clear, and asking for row 25 would not be
        // harmless, as the text layer clamps coordinates instead of refusing them. The row above
        // the first is guarded likewise in mode 1.
        if (t.CursorRow < kRows) t.ClearRect(1, t.CursorRow + 1, kCols, kRows);
    } else if (v == 1) {
        if (t.CursorRow > 1) t.ClearRect(1, 1, kCols, t.CursorRow - 1);
        t.ClearRect(1, t.CursorRow, t.CursorCol, t.CursorRow);
    } else if (v == 2) {
        t.ClearRect(1, 1, kCols, kRows);
    } else {
        return Outcome::Reject;
    }
    return Outcome::Accept;
}

VtInterpreter::Outcome VtInterpreter::EraseInLine() {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    // The cursor's own cell is erased in every mode: at column 10, mode 0 clears 10..80, mode 1
    // clears 1..10 and mode 2 the whole row. The cursor does not move.
    if (v == 0) {
        t.ClearRect(t.CursorCol, t.CursorRow, kCols, t.CursorRow);
    } else if (v == 1) {
        t.ClearRect(1, t.CursorRow, t.CursorCol, t.CursorRow);
    } else if (v == 2) {
        t.ClearRect(1, t.CursorRow, kCols, t.CursorRow);
    } else {
        return Outcome::Reject;
    }
    return Outcome::Accept;
}

// Insert (-1) or delete (+1) lines at the cursor, inside the region only.
VtInterpreter::Outcome VtInterpreter::ScrollLines(int dir) {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    // Outside the region the sequence is still accepted, but does nothing.
    if (t.CursorRow >= t.ScrollTop && t.CursorRow <= t.ScrollBottom) {
        // More repetitions than rows below the cursor give the same screen.
        const int64_t limit = t.ScrollBottom - t.CursorRow + 1;
        // Each pass moves the rows by one, so the cap bounds the work: at row 20 with the bottom
        // margin at 24, a count of 1000 makes five passes.
        const int64_t n = std::min<int64_t>(OneIfZero(v) < 0 ? 0 : OneIfZero(v), limit);
        for (int64_t i = 0; i < n; ++i) t.AreaScroll(1, t.CursorRow, kCols, t.ScrollBottom, dir);
    }
    return Outcome::Accept;
}

// Delete (-1) or insert (+1) characters at the cursor.
VtInterpreter::Outcome VtInterpreter::ShiftCharacters(int dir) {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    // The cells from the cursor to the right edge, itself included: 3 at column 78. More shifts
    // than that would only move blanks.
    const int64_t limit = kCols - std::min(t.CursorCol, kCols) + 1;
    const int64_t n = std::min<int64_t>(OneIfZero(v) < 0 ? 0 : OneIfZero(v), limit);
    for (int64_t i = 0; i < n; ++i) t.LineScroll(t.CursorCol, kCols, t.CursorRow, dir);
    return Outcome::Accept;
}

VtInterpreter::Outcome VtInterpreter::EraseCharacters() {
    TextLayer& t = text_;
    int32_t v = 0;
    if (!params_.Single(v)) return Outcome::Reject;
    // Inclusive end: 5 characters from column 10 end at 14. The 64-bit sum and the clamp keep a
    // huge count within int, and ClearRect is left to trim the result to the screen.
    const int64_t last = int64_t{t.CursorCol} + OneIfZero(v) - 1;
    t.ClearRect(t.CursorCol, t.CursorRow, static_cast<int>(std::clamp<int64_t>(last, -1, 81)), t.CursorRow);
    return Outcome::Accept;
}

// Only the cursor position report is answered.
VtInterpreter::Outcome VtInterpreter::DeviceStatusReport() {
    int32_t v = 0;
    if (!params_.Single(v) || v != 6) return Outcome::Reject;
    // When no reply can be sent the request is still accepted, so its bytes are not handed back.
    if (replies_.CanReply()) {
        char reply[32];
        // Digits are written behind the two bytes kept for ESC and '['. Row 12, column 40 gives
        // ESC [12;40R, eight bytes; the end pointers leave room for the ';' and the 'R'.
        auto* end = std::to_chars(reply + 2, reply + 16, text_.CursorRow).ptr;
        reply[0] = '\x1b';
        reply[1] = '[';
        *end++ = ';';
        end = std::to_chars(end, reply + 30, text_.CursorCol).ptr;
        *end++ = 'R';
        replies_.Reply(std::string_view(reply, static_cast<size_t>(end - reply)));
    }
    return Outcome::Accept;
}

VtInterpreter::Outcome VtInterpreter::ScrollRegion(std::string_view p) {
    TextLayer& t = text_;
    const int count = params_.Count();
    if (count == 0) {
        t.ScrollTop = 1;
        t.ScrollBottom = kRows;
    } else if (count == 2) {
        const int32_t top = std::max(Field(p, 1), 1);
        const int32_t bottom = std::min(Field(p, 2), kRows);
        // A region needs at least two rows. "10;5" leaves the old margins in place, yet is
        // accepted and still sends the cursor home below.
        if (bottom > top) {
            t.ScrollTop = top;
            t.ScrollBottom = bottom;
        }
    } else {
        return Outcome::Reject;
    }
    t.SetCursor(1, 1);
    return Outcome::Accept;
}

VtInterpreter::Outcome VtInterpreter::SelectGraphicRendition(std::string_view p) {
    // A bare ESC [ m counts as one field, which the parser stored as 0, and so resets the
    // attributes.
    const int count = p.empty() ? 1 : params_.Count();
    if (count < 0) return Outcome::Reject;
    TextLayer& t = text_;
    // Fields apply from left to right, so "0;31" ends with colour 1 while "31;0" ends with the
    // default colour.
    for (int i = 1; i <= count; ++i) {
        const int32_t v = Field(p, i);
        // Colours are most of what comes; plain tests for them predict
        // better than one jump shared by every field.
        if (v >= 30 && v <= 37) {
            t.FgIndex = v - 30;
        } else if (v >= 40 && v <= 47) {
            t.BgIndex = v - 40;
        } else {
            SetRendition(v);
        }
    }
    return Outcome::Accept;
}

// One SGR field other than a colour.
void VtInterpreter::SetRendition(int32_t v) {
    TextLayer& t = text_;
    switch (v) {
        case 0:
            // Undoes what the other cases and the colour fields can set. BrightMode is not changed
            // by any field and survives.
            t.DimText = false;
            t.ReverseVideo = false;
            t.TextStyle = 0;
            t.FgIndex = t.DefaultFg;
            t.BgIndex = t.DefaultBg;
            break;
        case 1: t.TextStyle |= kStyleBold; break;
        case 2: t.DimText = true; break;
        case 4: t.TextStyle |= kStyleUnderline; break;
        case 7: t.ReverseVideo = true; break;
        case 39: t.FgIndex = t.DefaultFg; break;
        case 49: t.BgIndex = t.DefaultBg; break;
        // An unknown field is skipped, so the rest of the sequence still takes effect.
        default: break;
    }
}

VtInterpreter::Outcome VtInterpreter::SetMode(std::string_view p, bool on) {
    // Low byte: one reporting mode (?9, ?1000); high byte: one encoding (?1006, ?1015).
    struct Mode {
        std::string_view name;
        // Bits that survive switching this mode on. With ?1000 on (0x0010), ?1006 gives 0x0110; ?9
        // then replaces only the low byte and gives 0x0101.
        uint16_t keep;
        uint16_t bit;
    };
    static constexpr Mode kMouse[] = {
        {"?9", 0xFF00, 0x0001}, {"?1000", 0xFF00, 0x0010}, {"?1006", 0x00FF, 0x0100}, {"?1015", 0x00FF, 0x1000}};
    // The whole parameter text is compared, so one sequence switches one mode and a list of modes
    // matches nothing here.
    if (p == "4") {
        text_.InsertMode = on;
        return Outcome::Accept;
    }
    if (p == "?25") {
        text_.CursorEnabled = on;
        return Outcome::Accept;
    }
    for (const Mode& m : kMouse) {
        if (p != m.name) continue;
        // Switching off clears just the four bits of this mode: for ?1006 that is 0x0F00, so
        // turning it off leaves ?1015 and the reporting mode alone.
        const uint16_t nibble = static_cast<uint16_t>(m.bit * 0xF);
        MouseModes =
            on ? static_cast<uint16_t>((MouseModes & m.keep) | m.bit) : static_cast<uint16_t>(MouseModes & ~nibble);
        return Outcome::Accept;
    }
    return Outcome::Reject;
}

VtInterpreter::Outcome VtInterpreter::EscSequence(uint8_t b) {
    TextLayer& t = text_;
    switch (b) {
        case '7':  // save cursor
            SavedCursor = {t.CursorCol, t.CursorRow, t.FgIndex, t.BgIndex, t.TextStyle, t.DimText, t.ReverseVideo};
            return Outcome::Accept;
        case '8':  // restore cursor, once
            // A column or row of -1 marks the save as used up, so a second restore is accepted
            // without effect. The position and attributes come back together; insert mode and the
            // margins are not part of the save.
            if (SavedCursor.col > 0 && SavedCursor.row > 0) {
                t.SetCursor(SavedCursor.col, SavedCursor.row);
                t.FgIndex = SavedCursor.fg;
                t.BgIndex = SavedCursor.bg;
                t.TextStyle = SavedCursor.style;
                t.DimText = SavedCursor.dim;
                t.ReverseVideo = SavedCursor.reverse;
                SavedCursor.col = -1;
                SavedCursor.row = -1;
            }
            return Outcome::Accept;
        case 'D':  // index
            if (t.CursorRow < t.ScrollBottom) {
                t.SetCursor(-1, t.CursorRow + 1);
            } else {
                // ScrollRegionUp rather than AreaScroll, so that a row leaving the top of a
                // full-screen region reaches the history.
                t.ScrollRegionUp(t.ScrollTop, t.ScrollBottom);
            }
            return Outcome::Accept;
        case 'E':  // next line
            if (t.CursorRow < t.ScrollBottom) {
                t.SetCursor(1, t.CursorRow + 1);
            } else {
                t.ScrollRegionUp(t.ScrollTop, t.ScrollBottom);
                // The scroll leaves the cursor on its row, so only the column needs setting.
                t.SetCursor(1, -1);
            }
            return Outcome::Accept;
        case 'M':  // reverse index
            if (t.CursorRow > t.ScrollTop) {
                t.SetCursor(-1, t.CursorRow - 1);
            } else {
                // At the top margin the region's rows move down instead of the cursor, the same
                // call that inserts a line there.
                t.AreaScroll(1, t.ScrollTop, kCols, t.ScrollBottom, -1);
            }
            return Outcome::Accept;
        default: return Outcome::Reject;
    }
}

}  // namespace vx
