#pragma once
// Keys to device bytes, in the three stages a key press arrives in:
// key down (keys without a character, can consume the press), the
// character, key up (function keys and the hot keys). Offline, what would
// be sent is echoed on the screen in a form that shows control bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/hot_key_actions.h"
#include "input/key_codes.h"

namespace vx {

class Terminal;
struct TransferAnnouncement;

// What the Enter key sends: CR (the default), CR LF or a bare LF. Alt+Enter
// (CR LF) and Ctrl+Enter (LF) keep their own bytes.
enum class EnterSends { Cr, CrLf, Lf };
// The setting's words, as the command line and the configuration file
// write them: "cr", "crlf", "lf"; nothing for any other word.
std::optional<EnterSends> ParseEnterSends(std::string_view word);
std::string_view EnterSendsWord(EnterSends e);

class KeyTranslator {
public:
    // How long after F11 / F12 the pump watches for the transfer announcements.
    static constexpr int32_t kTransferWindowMs = 250;
    static constexpr int32_t kBellVolumeStep = 5;

    KeyTranslator(Terminal& term, HotKeyActions& actions) : term_(term), actions_(actions) {}

    // True when the key press is consumed: no character stage may follow.
    bool KeyDown(int vk, Modifiers mods);
    void KeyPress(uint8_t ch);
    void KeyUp(int vk, Modifiers mods);
    // A transfer's menu item ("XMODEM send…" is F11's row): what the row's
    // key does, and when no announcement comes the row's transfer starts all
    // the same, with a plain receiver or sender on the line. A row without a
    // function key sends nothing and waits for its line.
    void TransferCommand(const TransferAnnouncement& row);

    // Sends s online (at most 255 bytes), echoes it offline. markNul shows a
    // leading NUL as "<00>".
    void KeyOutput(std::string_view s, bool markNul);

    // Ctrl+1's setting; the screen panel starts double-buffered.
    bool DoubleBuffered = true;
    // The "Enter sends" setting.
    EnterSends Enter = EnterSends::Cr;
    // Ctrl+C presses so far: what a remote send watches to stop.
    uint32_t CtrlCTyped = 0;

private:
    // KeyUp; a function key asks for row's transfer when given, else for
    // the first row of its key.
    void KeyUpFor(int vk, Modifiers mods, const TransferAnnouncement* row);
    // The part of the key-up stage that belongs to the hot keys; returns
    // what the stage sends (the control string of Alt+7).
    std::string AltHotKey(int vk);
    // Shift with Page Up, Page Down, Home or End moves the history view;
    // false for any other key.
    bool HistoryKey(int vk);
    void CtrlHotKey(int vk);
    void SwitchModemLine(bool dtr, bool on);
    void StepBellVolume(int32_t delta);
    void ShowInfoBox();
    bool TransferRequested() const;
    void Echo(std::string_view s);
    // Keeps s for the board while a port connects; false when none does.
    bool TypeAhead(std::string_view s);

    Terminal& term_;
    HotKeyActions& actions_;
};

}  // namespace vx
