/*
 * Collects a command byte by byte from DLE to CR, runs it on the graphics layer and returns the
 * bytes that are still text. FeedGraphicsByte passes bytes through while idle and buffers them
 * while GfxActive is set; the CR hands the buffer to Execute, which looks the word up and parses
 * its numbers. If Execute fails or the buffer grows too long, GfxFail returns the whole run as
 * text. Both exits empty the buffer and clear GfxActive; success also sets SkipLf, which affects
 * the bytes that follow.
 */
#include "graphics/graphics_interpreter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace vx {

namespace {

struct CommandEntry {
    std::string_view word;
    char initial;
    int parameters;
};

constexpr CommandEntry kCommands[] = {
    {"CLEAR", 'C', 4}, {"INK", 'I', 4},    {"LINE", 'L', 4},   {"PLOT", 'P', 2},   {"ARC", 'A', 6},
    {"FILL", 'F', 2},  {"MOVETO", 'M', 2}, {"DRAWTO", 'D', 2}, {"SCROLL", 'S', 6}, {"", '?', 0},
};

// The DLE and CR that frame a command count as separators too, so Execute drops them without
// special handling.
bool IsSeparator(uint8_t b) { return b < 0x21 || b == ',' || b == ';'; }

uint8_t Upper(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 'a' + 'A') : b; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const CommandEntry* FindByInitial(char initial) {
    for (const CommandEntry& e : kCommands) {
        if (e.initial == initial) return &e;
    }
    return nullptr;
}

// Matches a command word or a one-character initial, ignoring case.
const CommandEntry* FindCommand(std::string_view word) {
    char upper[8];
    if (word.size() > sizeof upper) return nullptr;
    for (size_t i = 0; i < word.size(); ++i) upper[i] = static_cast<char>(Upper(static_cast<uint8_t>(word[i])));
    const std::string_view w(upper, word.size());
    if (w.size() == 1) return FindByInitial(w[0]);
    for (const CommandEntry& e : kCommands) {
        // An empty word arises when the text starts with a sign, as in "-5,3"; the guard keeps it
        // from matching the "?" row.
        if (!e.word.empty() && e.word == w) return &e;
    }
    return nullptr;
}

}  // namespace

// The decimal digits are shifted by the exponent exactly, so no binary
// rounding creeps in before the truncation.
std::optional<int32_t> ParseGraphicsNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const std::string_view intDigits = text.substr(intStart, i - intStart);
    std::string_view fracDigits;
    if (i < text.size() && text[i] == '.') {
        const size_t fracStart = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        fracDigits = text.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && fracDigits.empty()) return std::nullopt;

    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        const size_t expStart = i;
        while (i < text.size() && IsDigit(text[i])) {
            // Past a few hundred the value is 0 or saturated either way.
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 100000);
            ++i;
        }
        if (i == expStart) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    // Digits of the mantissa as one run; the decimal point sits after
    // intDigits.size() + exponent of them.
    auto digitAt = [&](int64_t k) -> int {
        const auto n = static_cast<int64_t>(intDigits.size());
        if (k < n) return intDigits[static_cast<size_t>(k)] - '0';
        k -= n;
        return k < static_cast<int64_t>(fracDigits.size()) ? fracDigits[static_cast<size_t>(k)] - '0' : 0;
    };
    const int64_t digitCount = static_cast<int64_t>(intDigits.size() + fracDigits.size());
    int64_t firstSignificant = 0;
    while (firstSignificant < digitCount && digitAt(firstSignificant) == 0) ++firstSignificant;
    // With "12.5e1" the digits are 125 and integerEnd is 2 + 1 = 3, giving 125; "19e-1" stops
    // after one digit and gives 1; "1e3" reads three zeros past its digits and gives 1000.
    const int64_t integerEnd = static_cast<int64_t>(intDigits.size()) + exponent;
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t magnitude = 0;
    // All-zero digits are settled first, or "0e50" would look like a long number and saturate.
    if (firstSignificant == digitCount) {
        magnitude = 0;
    } else if (integerEnd - firstSignificant > 10) {
        // Eleven or more digits from the first significant one exceed the limit; ten or fewer fit
        // in 64 bits, so the loop below cannot overflow.
        magnitude = limit;
    } else {
        for (int64_t k = firstSignificant; k < integerEnd; ++k) magnitude = magnitude * 10 + digitAt(k);
        magnitude = std::min(magnitude, limit);
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::span<const uint8_t> GraphicsInterpreter::FeedGraphicsByte(uint8_t b) {
    // SkipLf stays set here, so a run of LFs after a command is dropped; the first other byte
    // clears it.
    if (SkipLf && b == kLf) return {};
    SkipLf = false;
    if (b == kDle) GfxActive = true;
    if (!GfxActive) {
        single_ = b;
        return {&single_, 1};
    }
    buffer_[length_++] = b;
    // The 256-byte buffer has room past the limit of 250, so the byte is stored before the check;
    // a 251st byte fails the command, even if it is the CR.
    if (length_ > kMaxCommand) return GfxFail();
    if (b != kCr) return {};
    if (!Execute()) return GfxFail();
    layer_.ShowGraphicsLayer();
    length_ = 0;
    GfxActive = false;
    SkipLf = true;
    return {};
}

// Returns everything collected, DLE included, from a second array, so filling buffer_ with a new
// command leaves this text untouched. SkipLf is clear by now, so an LF after a failed command
// reaches the text.
std::span<const uint8_t> GraphicsInterpreter::GfxFail() {
    std::copy_n(buffer_.begin(), length_, released_.begin());
    const size_t n = length_;
    length_ = 0;
    GfxActive = false;
    return {released_.data(), n};
}

bool GraphicsInterpreter::Execute() {
    // Separator runs become single TABs, none at either end.
    std::array<char, 256> text{};
    size_t size = 0;
    for (size_t i = 0; i < length_; ++i) {
        const uint8_t b = buffer_[i];
        if (!IsSeparator(b)) {
            text[size++] = static_cast<char>(b);
        } else if (size > 0 && text[size - 1] != kTab) {
            text[size++] = kTab;
        }
    }
    if (size > 0 && text[size - 1] == kTab) --size;
    std::string_view s(text.data(), size);
    if (s.empty()) return false;

    // The word ends at the first TAB, or at a sign before it so that a
    // signed first parameter may follow directly (M-10,-20).
    std::string_view word = s;
    size_t end = s.find(static_cast<char>(kTab));
    if (end != std::string_view::npos) {
        // npos is the largest value, so a missing sign never wins the minimum. "M-10,-20" gives
        // the word M and leaves -10, TAB, -20, as a sign is kept for the number but a TAB is
        // dropped.
        end = std::min(end, s.find('-'));
        end = std::min(end, s.find('+'));
        word = s.substr(0, end);
        s.remove_prefix(s[end] == kTab ? end + 1 : end);
    } else {
        // Without a TAB the whole text is the word, so just a command without parameters can
        // succeed.
        s = {};
    }
    const CommandEntry* command = FindCommand(word);
    if (command == nullptr) return false;

    std::array<int32_t, 6> p{};
    for (int i = 0; i < command->parameters; ++i) {
        const size_t tab = s.find(static_cast<char>(kTab));
        // A missing parameter leaves s empty, which fails to parse. The numbers are all read
        // before the switch, so a failing command leaves the layer as it was; surplus ones are
        // ignored.
        const std::optional<int32_t> value = ParseGraphicsNumber(s.substr(0, tab));
        if (!value) return false;
        p[static_cast<size_t>(i)] = *value;
        s.remove_prefix(tab == std::string_view::npos ? s.size() : tab + 1);
    }

    switch (command->initial) {
        case 'C': layer_.ClearGraphicsRect(p[0], p[1], p[2], p[3]); break;
        case 'I': layer_.SetInk(p[0], p[1], p[2], p[3]); break;
        case 'L': layer_.DrawLine(p[0], p[1], p[2], p[3]); break;
        case 'P': layer_.PlotPixel(p[0], p[1]); break;
        case 'A': layer_.DrawArc(p[0], p[1], p[2], p[3], p[4], p[5]); break;
        case 'F': layer_.FillFrom(p[0], p[1]); break;
        case 'M': layer_.MoveTo(p[0], p[1]); break;
        case 'D': layer_.DrawTo(p[0], p[1]); break;
        case 'S': layer_.ScrollGraphicsRect(p[0], p[1], p[2], p[3], p[4], p[5]); break;
        case '?': ReplySize(); break;
    }
    return true;
}

void GraphicsInterpreter::ReplySize() {
    // The query still counts as run, so its bytes are not handed back as text.
    if (!replies_.CanReply()) return;
    char reply[32];
    // A 32-bit int needs at most 11 characters, so both numbers, the comma, space and CR fit; 640
    // by 480 gives "640, 480" and a CR.
    char* out = std::to_chars(reply, reply + 12, layer_.Width()).ptr;
    *out++ = ',';
    *out++ = ' ';
    out = std::to_chars(out, out + 12, layer_.Height()).ptr;
    *out++ = '\r';
    replies_.Reply(std::string_view(reply, static_cast<size_t>(out - reply)));
}

}  // namespace vx
