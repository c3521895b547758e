/*
 * Advances the window's fade, blink, caption and bell panel by one receive tick. BeforeDrain runs
 * the steps in a fixed order, and PlaceCursorBlock follows once the terminal's work is done. Fade,
 * blink, caption and panel each keep what they last showed, so the window is called for them only
 * when something changes. A null window skips just the window calls: counters and remembered
 * states still advance.
 */
#include "session/window_tick.h"

#include <algorithm>

#include "build_info.h"
#include "common/status_note.h"
#include "serial/link_state.h"
#include "terminal/receive_pump.h"
#include "terminal/text_layer.h"
#include "transfer/paste_state.h"

namespace vx {

std::string WindowTick::OfflineCaption() {
    return "Graphical VT Terminal (" VX_BUILD_PLATFORM ")   (build: " VX_BUILD_DATE ")  test";
}

std::string WindowTick::OnlineCaption(std::string_view port, int32_t baud) {
    std::string s(port);
    s += ':';
    s += std::to_string(baud);
    s += "   ";
    s += OfflineCaption();
    return s;
}

// The note count is taken right after the status line is updated, so a note posted during the
// drain that follows still counts as unseen and brings the next tick sooner.
void WindowTick::BeforeDrain(SessionWindow* window, Millis tickStart) {
    FadeStep(window);
    if (window) window->UpdateCursorColour();
    CursorBlinkStep(window, tickStart);
    CaptionStep(window);
    if (window) window->UpdateStatusLine(parts_.pump.RxFillPercent(), parts_.pump.LinkStalled());
    shownNotePosts_ = parts_.note.Posts();
    BellPanelStep(window);
    if (window) window->UpdateFocusPicture();
}

void WindowTick::FadeStep(SessionWindow* window) {
    if (!fadeActive_) return;
    // The delay climbs from -90 to 0 in six 15 ms ticks; the seventh makes the first visible step.
    if (fadeDelay_ < 0) {
        fadeDelay_ += ReceivePump::kTickMs;
        return;
    }
    // 15 steps of 17 make exactly 255, the value that ends the fade.
    fadeAlpha_ = std::min(fadeAlpha_ + 17, 255);
    if (window) window->SetWindowAlpha(fadeAlpha_);
    if (fadeAlpha_ == 255) fadeActive_ = false;
}

void WindowTick::RestartFade() {
    fadeActive_ = true;
    fadeDelay_ = kFadeDelayMs;
    fadeAlpha_ = 0;
}

void WindowTick::EndFade() {
    fadeActive_ = false;
    fadeAlpha_ = 255;
}

void WindowTick::BellPanelStep(SessionWindow* window) {
    if (bellPanelLeft_ == 0) return;
    // Held at 0, because both the hiding below and CountsDown test for exactly 0.
    bellPanelLeft_ = std::max(bellPanelLeft_ - ReceivePump::kTickMs, 0);
    if (bellPanelLeft_ == 0 && window) window->HidePopupPanel();
}

void WindowTick::PlaceCursorBlock(SessionWindow* window) {
    cursor_.row = std::clamp(parts_.text.CursorRow, 1, kRows);
    cursor_.col = std::clamp(parts_.text.CursorCol, 1, kCols);
    if (window) window->PlaceCursorBlock();
}

bool WindowTick::CursorMoveUnseen() const { return parts_.text.CursorMoves != shownCursorMoves_; }

bool WindowTick::NoteUnseen() const { return parts_.note.Posts() != shownNotePosts_ && !parts_.note.Text().empty(); }

void WindowTick::CursorBlinkStep(SessionWindow* window, Millis now) {
    const TextLayer& t = parts_.text;
    const ReceivePump& pump = parts_.pump;
    // Four phases of 250 ms: at now = 1600, 1600 / 250 = 6 and 6 % 4 = 2, the hidden half. A
    // cursor that has just moved is shown even then, until the next phase is evaluated.
    const int phase = static_cast<int>((now / 250) % 4);
    const bool moved = CursorMoveUnseen();
    if (phase == cursor_.phase && !moved) return;
    cursor_.visible = (phase < 2 || moved) && t.CursorEnabled && !parts_.paste.Active();
    shownCursorMoves_ = t.CursorMoves;
    cursor_.phase = phase;
    if (window) {
        const bool busy = pump.LinkStalled() || pump.Transfers.Open();
        window->BlinkEvaluated(busy, pump.Held() && phase % 2 == 0);
    }
}

void WindowTick::CaptionStep(SessionWindow* window) {
    const LinkStatus& link = parts_.link;
    // Loaded before the port name and baud are read; acquire order keeps those reads from moving
    // ahead of it.
    const int32_t state = link.LinkState.load(std::memory_order_acquire);
    const std::string& waitingFor = link.WaitingFor;
    if (state == captionLinkState_ && waitingFor == captionWaitingFor_) return;
    captionWaitingFor_ = waitingFor;
    if (state == kOffline && !waitingFor.empty()) {
        if (window) window->SetCaption("waiting for " + waitingFor, "waiting");
    } else if (state == kOffline) {
        if (window) window->SetCaption(OfflineCaption(), "offline");
    } else if (state == kOnline) {
        const std::string title = link.PortName + ":" + std::to_string(link.PortBaud);
        if (window) window->SetCaption(OnlineCaption(link.PortName, link.PortBaud), title);
    }
    // Kept for states that set no caption too, so coming back from one of them to online or
    // offline sets the caption again.
    captionLinkState_ = state;
}

void WindowTick::SetBellVolume(int32_t volume) { bellVolume_ = std::clamp(volume, 0, 100); }

}  // namespace vx
