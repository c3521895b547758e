#pragma once
// The terminal's own short messages (a break sent, a log started, a port
// without modem lines): shown on the status line where the link note is,
// for a few seconds; a newer one replaces an older one at once.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace vx {

// How long a note stays up.
inline constexpr Millis kStatusNoteMs = 4000;

// What a port that can neither set nor read its modem lines (a
// pseudo-terminal has none) makes the terminal say, once a connection.
inline constexpr std::string_view kNoModemLinesNote = "the port has no modem lines";
inline constexpr std::string_view kNoModemLinesDetail =
    "this port cannot switch DTR and RTS or read CTS and DSR (a pseudo-terminal has none): Alt+1..4 do nothing "
    "here and the status line shows --- for the lines";

class StatusNote {
public:
    void Post(std::string text, std::string detail, Millis now) {
        text_ = std::move(text);
        detail_ = std::move(detail);
        stamp_ = now;
        ++posts_;
    }
    // Counts the posts; a view that last showed an earlier count has a
    // note it has not shown yet (when the note is not empty).
    uint64_t Posts() const { return posts_; }
    bool Shown(Millis now) const { return !text_.empty() && now - stamp_ < kStatusNoteMs; }
    // Milliseconds until a shown note goes (0 when none is shown).
    Millis Left(Millis now) const { return Shown(now) ? kStatusNoteMs - (now - stamp_) : 0; }
    const std::string& Text() const { return text_; }
    // The longer form, for the note's tooltip; may be empty.
    const std::string& Detail() const { return detail_; }

private:
    std::string text_;
    std::string detail_;
    Millis stamp_ = 0;
    uint64_t posts_ = 0;
};

}  // namespace vx
