#pragma once
// The VT escape interpreter: the first stage of the receive path. Ordinary
// bytes pass through; known sequences act on the text layer; a sequence it
// cannot carry out is handed on as text so the user sees what came.
#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/clock.h"
#include "common/sequence_stamp.h"
#include "common/reply_channel.h"
#include "terminal/saved_cursor.h"
#include "terminal/text_layer.h"

namespace vx {

// The parameter string P of a control sequence, read as it is collected so
// that the final byte finds its fields already parsed.
class CsiParams {
public:
    static constexpr int kKeptFields = 16;

    // Reads the parameter string at the start of p (its digits, ";" and
    // "?"), looking at most limit bytes. Returns its length; when it runs up
    // to limit without meeting its end, the fields are left unfinished and
    // must be read again before use.
    size_t ParseUpTo(const uint8_t* p, size_t limit);

    bool Empty() const { return length_ == 0; }
    // single(P): empty gives 0; ";", "?" or more than 32 bits fail.
    bool Single(int32_t& out) const;
    // count(P): 0 when empty, -1 with "?", otherwise the number of fields.
    int Count() const { return length_ == 0 ? 0 : question_ ? -1 : fields_; }
    // field(P, i), 1-based: empty, missing or beyond 32 bits gives 0.
    int32_t Field(int i, std::string_view p) const {
        if (i < 1 || i > fields_) return 0;
        return i <= kKeptFields ? values_[static_cast<size_t>(i - 1)] : FieldBeyondKept(i, p);
    }

private:
    static int32_t FieldBeyondKept(int i, std::string_view p);

    bool question_ = false;
    bool lastOverflow_ = false;
    int fields_ = 0;
    size_t length_ = 0;
    std::array<int32_t, kKeptFields> values_{};
};

class VtInterpreter {
public:
    static constexpr size_t kMaxSequence = 250;

    // escapes is marked with every sequence carried out.
    VtInterpreter(TextLayer& text, ReplyChannel& replies, Clock& clock, SequenceStamp& escapes)
        : text_(text), replies_(replies), clock_(clock), escapes_(escapes) {}

    // One byte in; what the next stage receives out (valid until the next
    // call): empty while collecting or after an accepted sequence, the byte
    // itself outside sequences, the whole sequence when it is rejected.
    std::span<const uint8_t> VtProcess(uint8_t b);

    // While a control sequence collects its parameters: takes the leading
    // digits, ";" and "?" of bytes at once, exactly as VtProcess would one by
    // one, and returns how many it took (0 when not collecting them).
    size_t CollectParameterRun(const uint8_t* bytes, size_t n);

    // With no sequence being collected and bytes[0] an ESC: carries out the
    // sequences that follow one another from there, each at once while it
    // lies complete within bytes, exactly as VtProcess would byte by byte.
    // Returns how many bytes it took (0 when the first sequence is not
    // complete here). It stops after a rejected sequence, which released
    // gets as VtProcess would have released it at its last byte (empty when
    // none was rejected).
    size_t WholeSequences(const uint8_t* bytes, size_t n, std::span<const uint8_t>& released);

    // While the drain routes a slice of bytes it has just read the clock;
    // accepted sequences take that time instead of reading it again.
    void BeginSlice(Millis now) { sliceNow_ = now; }
    void EndSlice() { sliceNow_ = -1; }

    // No sequence is being collected: bytes other than ESC pass unchanged.
    bool InGround() const { return !EscActive; }

    bool EscActive = false;
    uint16_t MouseModes = 0;
    SavedCursorSlot SavedCursor;
    std::span<const uint8_t> EscBuffer() const { return {buffer_.data(), length_}; }

private:
    enum class Outcome { Collecting, Accept, Reject };

    Outcome ControlSequence(uint8_t final, std::string_view p);
    int32_t Field(std::string_view p, int i) const { return params_.Field(i, p); }
    Outcome CursorUp();
    Outcome CursorDown();
    Outcome CursorSideways(int dir);
    Outcome CursorPosition(std::string_view p);
    Outcome EraseInDisplay();
    Outcome EraseInLine();
    Outcome ScrollLines(int dir);
    Outcome ShiftCharacters(int dir);
    Outcome EraseCharacters();
    Outcome DeviceStatusReport();
    Outcome ScrollRegion(std::string_view p);
    Outcome SelectGraphicRendition(std::string_view p);
    void SetRendition(int32_t v);
    Outcome SetMode(std::string_view p, bool on);
    Outcome EscSequence(uint8_t b);
    std::span<const uint8_t> Finish(Outcome o);
    // One whole sequence of WholeSequences.
    size_t WholeSequence(const uint8_t* bytes, size_t n, std::span<const uint8_t>& released);
    // Ends a sequence that WholeSequence found complete in bytes[0..n);
    // returns n.
    size_t FinishWhole(Outcome o, const uint8_t* bytes, size_t n, std::span<const uint8_t>& released);
    // A rejected sequence handed on as text.
    std::span<const uint8_t> Release(const uint8_t* bytes, size_t n);
    Millis Now() const { return sliceNow_ >= 0 ? sliceNow_ : clock_.Now(); }

    TextLayer& text_;
    ReplyChannel& replies_;
    Clock& clock_;
    SequenceStamp& escapes_;
    std::array<uint8_t, 256> buffer_{};
    size_t length_ = 0;
    CsiParams params_;
    std::array<uint8_t, 256> released_{};
    uint8_t single_ = 0;
    Millis sliceNow_ = -1;
};

}  // namespace vx
