#pragma once
// The board's bytes as lines of text for the control channel: escape
// sequences and graphics commands (DLE … CR) left out, other control
// bytes dropped, CR, LF and CR LF each one line end ('\n').
#include <cstdint>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>

namespace vx {

class BoardText {
public:
    // A line longer than this is ended there (no pattern then runs over
    // an unbounded line).
    static constexpr size_t kMaxLine = 1024;
    // Appends the text of bytes to out.
    void Clean(std::span<const uint8_t> bytes, std::string& out);

private:
    enum class State { Text, Esc, Csi, Graphics };
    State state_ = State::Text;
    bool afterCr_ = false;
    size_t lineLength_ = 0;
};

// What a client has heard and not consumed: the board's text since it
// connected or since its last match, at most kMaxKept bytes (the oldest
// dropped).
class HeardText {
public:
    static constexpr size_t kMaxKept = 256 * 1024;
    void Append(std::string_view text);
    // The first line (a complete one, or the line still coming) that
    // matches; it and everything before it are consumed. Lines already
    // looked at for this pattern are skipped (Restart starts over).
    std::optional<std::string> Match(const std::regex& pattern);
    void Restart() { checked_ = 0; }
    void Clear() {
        text_.clear();
        checked_ = 0;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    size_t checked_ = 0;  // complete lines before this offset did not match
};

// A pattern as the control channel takes it (ECMAScript, optionally
// ignoring case); nothing and error set when it does not compile, or when
// it repeats a group that repeats inside ("(a+)+"): such a pattern can take
// exponential time on one line, and patterns run on the window's thread.
std::optional<std::regex> CompilePattern(const std::string& pattern, bool ignoreCase, std::string& error);

}  // namespace vx
