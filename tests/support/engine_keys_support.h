/*
 * Lets key and mouse tests check effects as plain strings instead of through a real window or
 * serial line. Input goes through Type into the key translator, which acts on the terminal
 * inherited from the base fixture and calls back into the recording window; the mouse reporter
 * shares both objects. Tests then compare the recorded lists, whose entries keep call order within
 * a list but not between lists.
 */
#pragma once
// A terminal with a key translator and a mouse reporter wired to a window
// fake that records what it was asked to do.
#include <optional>
#include <string>
#include <vector>

#include "input/hot_key_actions.h"
#include "input/key_codes.h"
#include "input/key_translator.h"
#include "input/mouse_reporter.h"
#include "support/terminal_fixture.h"

namespace vx::test {

class RecordingActions : public HotKeyActions {
public:
    bool SelectViewShown() const override { return selectView; }
    // Clears the flag as well, so a later SelectViewShown in the same test answers false.
    void CloseSelectView() override {
        selectView = false;
        calls.push_back("close view");
    }
    void OpenPopupMenuAtPointer() override { calls.push_back("popup"); }
    void PasteFromClipboard() override { calls.push_back("paste"); }
    void CancelPaste() override { calls.push_back("cancel paste"); }
    void ToggleReceiveLog() override { calls.push_back("log"); }
    void DiscardReceived() override { calls.push_back("discard"); }
    void Note(std::string_view text, std::string_view detail) override {
        notes.emplace_back(text);
        // Only the latest detail survives, while notes keeps each text.
        noteDetail = detail;
    }
    void Connect() override { calls.push_back("connect"); }
    void Disconnect() override { calls.push_back("disconnect"); }
    void SetDoubleBuffered(bool on) override { calls.push_back(on ? "double buffered" : "direct"); }
    void ShowBellVolumePanel(std::string_view gauge) override { gauges.emplace_back(gauge); }
    std::optional<std::string> AskControlString(std::string_view caption, std::string_view prompt) override {
        calls.push_back("ask");
        askedCaption = caption;
        askedPrompt = prompt;
        // Empty until a test sets controlString, so by default the prompt yields no string.
        return controlString;
    }
    std::string ScreenFontName() const override { return "DejaVu Sans Mono"; }
    bool ToggleLampTest() override {
        calls.push_back("lamp test");
        return false;
    }
    int32_t StepBellVolume(int32_t delta) override {
        // The sign shows only for negative steps: -1 gives "bell volume -1", 1 gives "bell volume
        // 1".
        calls.push_back("bell volume " + std::to_string(delta));
        return 0;
    }

    bool selectView = false;
    std::optional<std::string> controlString;
    std::string askedCaption, askedPrompt;
    std::vector<std::string> calls;
    std::vector<std::string> gauges;
    std::vector<std::string> notes;
    std::string noteDetail;
};

class RecordingPort : public PortControl {
public:
    bool SetBreak(bool on) override { return Record(on ? "break on" : "break off"); }
    bool SetDtr(bool on) override { return Record(on ? "dtr on" : "dtr off"); }
    bool SetRts(bool on) override { return Record(on ? "rts on" : "rts off"); }
    // Fails whatever succeeds says, leaves its argument untouched and records nothing.
    bool ReadModemLines(ModemLines&) override { return false; }
    // Calls fail unless told otherwise, as on a pseudo-terminal.
    bool Record(const char* what) {
        // Recorded before the result is returned, so failed calls appear in the list too.
        calls.emplace_back(what);
        return succeeds;
    }
    std::vector<std::string> calls;
    bool succeeds = false;
};

constexpr Modifiers kNone{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrl{.ctrl = true};
// Designated initializers must follow the members' declaration order, hence alt before ctrl.
constexpr Modifiers kCtrlAlt{.alt = true, .ctrl = true};
constexpr Modifiers kAltShift{.shift = true, .alt = true};

class InputTest : public TerminalTest {
protected:
    // One key pressed and released, as the window delivers it: the
    // character stage only when the key-down stage left the key alone.
    void Type(int vk, Modifiers mods, std::optional<uint8_t> ch = std::nullopt) {
        const bool consumed = keys.KeyDown(vk, mods);
        if (!consumed && ch) keys.KeyPress(*ch);
        // Sent even when KeyDown consumed the key, so each press has its release.
        keys.KeyUp(vk, mods);
    }
    void StartPaste() {
        // Fills the paste state directly, so no "paste" entry lands in calls; PasteSize must match
        // the text's three characters.
        term.paste.PasteText = "xyz";
        term.paste.PasteSize = 3;
        term.paste.PastePos = 1;
    }

    RecordingActions actions;
    RecordingPort port;
    // Members initialize in declaration order, so actions must stay above the two objects that are
    // constructed with it.
    KeyTranslator keys{term, actions};
    MouseReporter mouse{term, actions};
};

}  // namespace vx::test
