/*
 * Builds the message texts for the hot keys and turns a typed control string into bytes. The
 * functions keep no state: times and settings come in as arguments, and the finished text goes
 * back to the caller. In the messages "\r" ends a line, and the margin pads both sides of the
 * text.
 */
#include "input/hot_key_texts.h"

#include <algorithm>
#include <cstdio>

#include "serial/link_state.h"

namespace vx {

namespace {
const std::string kMargin = "      ";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text beyond 95 characters is cut by snprintf, so this suits short formats such as the durations
// below.
std::string Printf(const char* format, auto... args) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Time since a stamp; a stamp from the future counts as just now.
uint64_t Since(Millis now, Millis stamp) { return now > stamp ? static_cast<uint64_t>(now - stamp) : 0; }
}  // namespace

// Scans left to right, testing "//" before digits. An error drops the bytes gathered so far too,
// so the caller never sends half a string.
std::string ParseControlString(std::string_view text, ErrorSlot& errors) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '/') {
            out.push_back(text[i++]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '/') {
            out.push_back('/');
            i += 2;
            continue;
        }
        // At most three digits belong to one code: "/0651" gives byte 65 and then the character
        // "1".
        size_t n = 0;
        int value = 0;
        while (n < 3 && i + 1 + n < text.size() && IsDigit(text[i + 1 + n])) {
            value = value * 10 + (text[i + 1 + n] - '0');
            ++n;
        }
        if (n == 0) {
            errors.Post(kErrorMissingDigit);
            return {};
        }
        // Three digits reach 999, so the value wraps into a byte: "/300" gives 44.
        out.push_back(static_cast<char>(value % 256));
        i += 1 + n;
    }
    return out;
}

// Splits off days, hours, minutes and seconds in turn, each from the remainder of the last.
// 90061000 ms gives "1 day, 01h 01m 01s"; milliseconds show only below one second.
std::string FormatDuration(uint64_t ms) {
    const uint64_t days = ms / 86400000;
    uint64_t rest = ms % 86400000;
    const unsigned hours = static_cast<unsigned>(rest / 3600000);
    rest %= 3600000;
    const unsigned minutes = static_cast<unsigned>(rest / 60000);
    rest %= 60000;
    const unsigned seconds = static_cast<unsigned>(rest / 1000);
    const unsigned millis = static_cast<unsigned>(rest % 1000);
    const auto d = static_cast<unsigned long long>(days);

    if (days == 1) return Printf("%llu day, %.2uh %.2um %.2us", d, hours, minutes, seconds);
    if (days > 1) return Printf("%llu days, %.2uh %.2um %.2us", d, hours, minutes, seconds);
    if (hours > 0) return Printf("%uh %.2um %.2us", hours, minutes, seconds);
    if (minutes > 0) return Printf("%um %.2us", minutes, seconds);
    if (seconds == 1) return "1 second";
    if (seconds > 1) return std::to_string(seconds) + " seconds";
    return std::to_string(millis) + " ms";
}

std::string DoubleBufferingMessage(bool on) {
    return "\r" + kMargin + "Double Buffering is " + (on ? "ON" : "OFF") + kMargin + "\r";
}

std::string LampTestMessage(bool on) { return "\r" + kMargin + "lamp test is " + (on ? "ON" : "OFF") + kMargin + "\r"; }

// One bar stands for five steps of volume: 37 gives 7 bars and 13 dashes. The clamp keeps both
// counts within 0..20, since a negative count would become a huge string length.
std::string BellGaugeText(int32_t volume) {
    const int bars = std::clamp(volume / 5, 0, 20);
    return "BELL volume:\r" + std::string(bars, '|') + std::string(20 - bars, '-');
}

std::string InfoBoxText(const InfoBoxFacts& f) {
    std::string t = "\r" + kMargin + f.fontName + kMargin + "\r\r";
    t += kMargin + "(" + std::to_string(f.cellWidth) + " x " + std::to_string(f.cellHeight) + ")" + kMargin + "\r";
    if (!f.portOpen) return t;
    t += "\r" + kMargin + "connected for " + FormatDuration(Since(f.now, f.connectStamp)) + kMargin + "\r";
    t += kMargin + "last RxD was " + FormatDuration(Since(f.now, f.rxStamp)) + " ago" + kMargin + "\r";
    t += kMargin + "last TxD was " + FormatDuration(Since(f.now, f.txStamp)) + " ago" + kMargin + "\r";
    // The paste is timed up to its last send, not up to now. Tenths are cut, not rounded: 2345 ms
    // shows as "2.3", and a last send before the start shows as "0.0".
    const uint64_t p = Since(f.pasteLastSend, f.pasteStart);
    t += "\r" + kMargin + "last paste took " + std::to_string(p / 1000) + "." + std::to_string(p % 1000 / 100) +
         " seconds" + kMargin + "\r";
    return t;
}

}  // namespace vx
