#pragma once
// The window's part of the receive tick: the fade-in, the caption, the
// cursor blink and block, the bell panel's countdown and the lamp test, with
// the bell volume the window's tone plays at. One per window, so a second
// view of a terminal keeps its own opacity, caption and panel. It only reads
// the terminal: what it has shown (cursor moves, notes) it keeps as counts
// of its own, so a second view sees every move and note as well.
#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/session_window.h"

namespace vx {

class TextLayer;
class ReceivePump;
class StatusNote;
struct LinkStatus;
struct PasteState;

// Cursor block state the window shows.
struct CursorBlock {
    bool visible = true;
    int phase = -1;  // last blink phase seen
    int col = 1;     // 1..80
    int row = 1;     // 1..24
};

class WindowTick {
public:
    // How long the bell-volume panel stays up after the last volume key.
    static constexpr int32_t kBellPanelMs = 3000;

    // The parts of a terminal the tick reads.
    struct Parts {
        const TextLayer& text;
        const ReceivePump& pump;
        const LinkStatus& link;
        const StatusNote& note;
        const PasteState& paste;
    };
    explicit WindowTick(const Parts& parts) : parts_(parts) {}

    // A working tick's window steps before the terminal's work, in the
    // order they always had: fade, cursor colour, blink, caption, status
    // line, panel countdown, focus picture.
    void BeforeDrain(SessionWindow* window, Millis tickStart);
    // After the drain: the cursor block follows the cursor.
    void PlaceCursorBlock(SessionWindow* window);
    // Something still counts down: the tick keeps its 15 ms pace.
    bool CountsDown() const { return fadeActive_ || bellPanelLeft_ != 0; }
    // A cursor move or a note this view has not shown yet: the tick should
    // come soon.
    bool CursorMoveUnseen() const;
    bool NoteUnseen() const;

    // "Graphical VT Terminal (PLATFORM)   (build: DAY-MONTH-YEAR)  test", with
    // the platform and day of this build.
    static std::string OfflineCaption();
    static std::string OnlineCaption(std::string_view port, int32_t baud);

    const CursorBlock& Cursor() const { return cursor_; }
    bool Fading() const { return fadeActive_; }
    int FadeAlpha() const { return fadeAlpha_; }
    // The fade-in from transparent starts over, or ends at once (a view that
    // shows without one).
    void RestartFade();
    void EndFade();

    // The bell-volume panel is shown: it hides after kBellPanelMs.
    void StartBellPanelCountdown() { bellPanelLeft_ = kBellPanelMs; }
    int32_t BellPanelLeftMs() const { return bellPanelLeft_; }

    bool LampTest() const { return lampTest_; }
    void SetLampTest(bool on) { lampTest_ = on; }

    // 0..100; the window's tone reads it when a bell rings.
    const int32_t& BellVolume() const { return bellVolume_; }
    void SetBellVolume(int32_t volume);

private:
    void FadeStep(SessionWindow* window);
    void CursorBlinkStep(SessionWindow* window, Millis now);
    void CaptionStep(SessionWindow* window);
    void BellPanelStep(SessionWindow* window);

    Parts parts_;
    uint64_t shownCursorMoves_ = 0;
    uint64_t shownNotePosts_ = 0;
    // Six ticks of delay, then fifteen steps to opaque.
    static constexpr int32_t kFadeDelayMs = -90;
    bool fadeActive_ = true;
    int32_t fadeDelay_ = kFadeDelayMs;
    int fadeAlpha_ = 0;
    // The link state and the waited-for port the caption last showed.
    int32_t captionLinkState_ = -1;
    std::string captionWaitingFor_;
    int32_t bellPanelLeft_ = 0;
    bool lampTest_ = false;
    int32_t bellVolume_ = 50;
    CursorBlock cursor_;
};

}  // namespace vx
