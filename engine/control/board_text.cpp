/*
 * Turns received bytes into plain text lines and searches kept text for a pattern. BoardText drops
 * escape sequences, graphics and control bytes; its state lives on between calls, so a sequence
 * may be split over two of them. HeardText keeps a bounded tail of text and consumes it up to each
 * match. CompilePattern reports a bad pattern as error text.
 */
#include "control/board_text.h"

namespace vx {

void BoardText::Clean(std::span<const uint8_t> bytes, std::string& out) {
    for (const uint8_t b : bytes) {
        switch (state_) {
            case State::Esc: state_ = b == '[' ? State::Csi : State::Text; continue;
            case State::Csi:
                // Parameters lie below 0x40: in ESC [ 3 1 m the 3 and the 1 are skipped and m ends
                // the sequence.
                if (b >= 0x40 && b <= 0x7E) state_ = State::Text;
                continue;
            case State::Graphics:
                if (b == '\r' || b == '\n') state_ = State::Text;
                continue;
            case State::Text: break;
        }
        if (b == 0x1B) {
            state_ = State::Esc;
            continue;
        }
        if (b == 0x10) {
            state_ = State::Graphics;
            continue;
        }
        const bool wasCr = afterCr_;
        afterCr_ = b == '\r';
        if (b == '\r' || b == '\n') {
            // CR LF makes one line end, also when the two bytes come in separate calls; LF LF
            // makes two.
            if (b == '\n' && wasCr) continue;
            out.push_back('\n');
            lineLength_ = 0;
            continue;
        }
        if ((b < 0x20 && b != '\t') || b == 0x7F) continue;
        if (lineLength_ == kMaxLine) {
            out.push_back('\n');
            lineLength_ = 0;
        }
        out.push_back(static_cast<char>(b));
        ++lineLength_;
    }
}

void HeardText::Append(std::string_view text) {
    text_.append(text);
    if (text_.size() <= kMaxKept) return;
    // Drop whole lines from the front where it can.
    size_t cut = text_.size() - kMaxKept;
    const size_t nl = text_.find('\n', cut);
    if (nl != std::string::npos && nl - cut < BoardText::kMaxLine) cut = nl + 1;
    text_.erase(0, cut);
    // Keeps the mark on the same text: 50 with a cut of 30 becomes 20.
    checked_ = checked_ > cut ? checked_ - cut : 0;
}

std::optional<std::string> HeardText::Match(const std::regex& pattern) {
    size_t at = checked_;
    while (at <= text_.size()) {
        const size_t nl = text_.find('\n', at);
        const bool complete = nl != std::string::npos;
        const size_t end = complete ? nl : text_.size();
        if (!complete && end == at) break;  // nothing of the next line yet
        std::string line = text_.substr(at, end - at);
        if (std::regex_search(line, pattern)) {
            // Lines before the match go too, so the next call sees only what follows it.
            text_.erase(0, complete ? end + 1 : end);
            checked_ = 0;
            return line;
        }
        // checked_ stays at the start of an unfinished line, so the whole line is searched again
        // on the next call.
        if (!complete) break;
        at = end + 1;
        checked_ = at;
    }
    return std::nullopt;
}

std::optional<std::regex> CompilePattern(const std::string& pattern, bool ignoreCase, std::string& error) {
    if (pattern.size() > 1024) {
        error = "the pattern is longer than 1024 bytes";
        return std::nullopt;
    }
    // A group with a repetition inside, itself repeated.
    static const std::regex nested(R"(\((?:[^()\\]|\\.)*[*+}](?:[^()\\]|\\.)*\)[*+{])");
    // Such nesting can make a search take exponential time: (a+)+ is refused, (ab)+ passes.
    if (std::regex_search(pattern, nested)) {
        error = "the pattern repeats a group that repeats inside; write it without the nesting";
        return std::nullopt;
    }
    try {
        auto flags = std::regex::ECMAScript;
        if (ignoreCase) flags |= std::regex::icase;
        return std::regex(pattern, flags);
    } catch (const std::regex_error& e) {
        error = std::string("bad pattern: ") + e.what();
        return std::nullopt;
    }
}

}  // namespace vx
