#pragma once
// What the keyboard and mouse handlers ask of their session: its own
// commands (paste, log, connect) and what it passes on to its window.
// Every method has a harmless default so a test implements what it needs.
#include <optional>
#include <string>
#include <string_view>

namespace vx {

class HotKeyActions {
public:
    virtual ~HotKeyActions() = default;

    // The select/copy text view lies over the screen: keys and the wheel
    // belong to it, the terminal sends nothing.
    virtual bool SelectViewShown() const { return false; }
    // Enter or Escape released in the view: clear, hide, restore the menu.
    virtual void CloseSelectView() {}

    // The popup menu at the mouse pointer (Alt+M, right button).
    virtual void OpenPopupMenuAtPointer() {}

    // The paste commands, as the menu items "from clipboard" and "CANCEL paste".
    virtual void PasteFromClipboard() {}
    virtual void CancelPaste() {}

    // Alt+L: stop the receive log when it is on, resume it when it is off.
    virtual void ToggleReceiveLog() {}

    // Ctrl+Space: offline the connect command (no dialog when a port is
    // remembered), online closing the port.
    virtual void Connect() {}
    virtual void Disconnect() {}

    // Ctrl+1: the screen panel draws straight to the window or off-screen first.
    virtual void SetDoubleBuffered(bool /*on*/) {}

    // The bell-volume panel centred on the screen with this gauge text;
    // it hides itself when the pump's PopupPanelTag runs out.
    virtual void ShowBellVolumePanel(std::string_view /*gauge*/) {}

    // The single-line input dialog of Alt+7, modal (the window shows its
    // dialog-open picture meanwhile). The typed text, or nothing when
    // cancelled.
    virtual std::optional<std::string> AskControlString(std::string_view /*caption*/, std::string_view /*prompt*/) {
        return std::nullopt;
    }

    // The name of the screen font, for the info box.
    virtual std::string ScreenFontName() const { return "Terminal"; }
};

}  // namespace vx
