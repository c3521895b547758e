#pragma once
// What a session asks of the window that shows it: the receive tick's
// window-side steps and the few things only a window can do (views, menus,
// panels). Every method has a harmless default, so the
// replay tool and the tests implement only what they look at.
#include <optional>
#include <string>
#include <string_view>

namespace vx {

class SessionWindow {
public:
    virtual ~SessionWindow() = default;

    // --- the receive tick ---
    // Fade-in: the new alpha value (0..255); blending is off at 255.
    virtual void SetWindowAlpha(int /*alpha*/) {}
    // The cursor block's colour, before the blink is evaluated.
    virtual void UpdateCursorColour() {}
    // The blink was re-evaluated: pointer shape and online-lamp colour.
    virtual void BlinkEvaluated(bool /*busyPointer*/, bool /*onlineLampYellow*/) {}
    virtual void SetCaption(std::string_view /*caption*/, std::string_view /*title*/) {}
    // Status line; the fill percentage is already computed.
    virtual void UpdateStatusLine(int /*fillPercent*/, bool /*linkStalled*/) {}
    virtual void HidePopupPanel() {}
    virtual void UpdateFocusPicture() {}
    // The cursor block moved or changed its visibility.
    virtual void PlaceCursorBlock() {}

    // --- asked for by keys and the mouse ---
    // The select/copy text view lies over the screen: keys and the wheel
    // belong to it, the terminal sends nothing.
    virtual bool SelectViewShown() const { return false; }
    // Enter or Escape released in the view: clear, hide, restore the menu.
    virtual void CloseSelectView() {}
    // The popup menu at the mouse pointer (right button, Alt+M, the Menu
    // key); from the keyboard with the pointer away, at the text cursor.
    virtual void OpenPopupMenuAtPointer() {}
    // Ctrl+1: the screen draws straight to the window or off-screen first.
    virtual void SetDoubleBuffered(bool /*on*/) {}
    // The bell-volume panel with this gauge text; it hides itself when the
    // receive tick's panel countdown runs out.
    virtual void ShowBellVolumePanel(std::string_view /*gauge*/) {}
    // The single-line input dialog of Alt+7, modal. The typed text, or
    // nothing when cancelled.
    virtual std::optional<std::string> AskControlString(std::string_view /*caption*/, std::string_view /*prompt*/) {
        return std::nullopt;
    }
    // The name of the screen font, for the info box.
    virtual std::string ScreenFontName() const { return "Terminal"; }
};

}  // namespace vx
