#pragma once
// The palette editor's state and rules; the dialog (PaletteEditorDialog) only shows what
// this holds and forwards clicks and spin-box changes.
#include <array>
#include <functional>
#include <string_view>

#include "graphics/colour.h"
#include "graphics/palette.h"

namespace vx {

// Captions of the sixteen colour labels.
inline constexpr std::array<std::string_view, Palette::kSize> kEditorCaptions = {
    "BLACK", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE",
    "Gray",  "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE"};

// Black captions on light colours, white on dark ones.
bool CaptionIsBlack(ColourNumber colour);
Rgb CaptionColour(ColourNumber colour);

// How a colour label's caption is drawn: the window's font until the first
// click, then bold 12 for the selected entry and plain 10 for the others.
enum class EditorCaptionFont { WindowDefault, Plain10, Bold12 };

enum class EditorResult { Open, Save, Cancel };

// A random value for the "Reset" buttons with Ctrl held; taken as 0..255.
using RandomByteSource = std::function<int()>;

class PaletteEditorModel {
public:
    enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

    // Opening the editor: the live palette without the swap, the built-in
    // defaults for the reset buttons, entry 0 selected.
    PaletteEditorModel(const Palette& live, bool swapBW);

    // --- what the dialog shows ---
    ColourNumber LabelColour(int entry) const { return labels_[Index(entry)]; }
    Rgb LabelRgb(int entry) const { return ToRgb(LabelColour(entry)); }
    Rgb LabelCaptionColour(int entry) const { return CaptionColour(LabelColour(entry)); }
    EditorCaptionFont CaptionFont(int entry) const;
    int Spin(Channel c) const { return spins_[c]; }
    EditorResult Result() const { return result_; }

    // --- handlers ---
    // A colour label was clicked.
    void PALnClick(int entry);
    // A spin box took a new value (typed, stepped or set by a reset button);
    // values are held to 0..255 as the spin box does.
    void SetSpin(Channel c, int value);
    // "Reset ONE": the selected entry back to its default, or random with Ctrl.
    void ResetOne(bool ctrlHeld, const RandomByteSource& random);
    // "Reset ALL": every entry in turn, starting after the selected one and
    // ending on it, so the spin boxes show its new values.
    void ResetAll(bool ctrlHeld, const RandomByteSource& random);
    // "Save": the label colours become the edited palette.
    void Save();
    // "Cancel", or closing the window from its title bar.
    void Cancel();

    // --- state under its usual names ---
    Palette::Table EditorPalette{};
    Palette::Table EditorDefaults{};
    // -1 while the spin boxes are being loaded, so their changes do not
    // write back.
    int SelectedEntry = -1;

private:
    static size_t Index(int entry) { return static_cast<size_t>(entry & 15); }
    bool HasSelection() const { return SelectedEntry >= 0 && SelectedEntry < Palette::kSize; }
    void LoadSpins(int entry);
    void ChannelChanged();
    // Sets the selected entry's spin boxes as a reset button does.
    void ResetSelected(bool ctrlHeld, const RandomByteSource& random);

    Palette::Table labels_{};
    std::array<int, 3> spins_{};
    int boldEntry_ = 0;
    bool clicked_ = false;
    EditorResult result_ = EditorResult::Open;
};

// After "Save": the live palette becomes the edited one, with the swap put
// back when it is on.
void CommitEditorPalette(const PaletteEditorModel& editor, Palette& live, bool swapBW);

}  // namespace vx
