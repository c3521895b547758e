/*
 * Edits a working copy of the palette, labels_, through three spin boxes. LoadSpins copies an
 * entry into the spins, and SetSpin then writes back to the selected entry by way of
 * ChannelChanged. Save copies labels_ to EditorPalette, and CommitEditorPalette carries that to
 * the live palette, undoing the swap the constructor applied when both get the same swapBW.
 */
#include "graphics/palette_editor_model.h"

#include <algorithm>

namespace vx {

namespace {

constexpr ColourNumber kAllColourBits = 0xFFFFFF;

int Red(ColourNumber c) { return static_cast<int>(c & 0xFF); }
int Green(ColourNumber c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(ColourNumber c) { return static_cast<int>((c >> 16) & 0xFF); }

void InvertBlackWhite(Palette::Table& t) {
    t[0] = kAllColourBits - (t[0] & kAllColourBits);
    t[15] = kAllColourBits - (t[15] & kAllColourBits);
}

}  // namespace

bool CaptionIsBlack(ColourNumber c) {
    // The weights add up to 10000, so the result stays in 0..255: pure green gives 182 and a black
    // caption, pure red gives 54 and a white one.
    const int luminance = (2126 * Red(c) + 7152 * Green(c) + 722 * Blue(c)) / 10000;
    return luminance > 127;
}

Rgb CaptionColour(ColourNumber c) { return CaptionIsBlack(c) ? MakeRgb(0, 0, 0) : MakeRgb(255, 255, 255); }

PaletteEditorModel::PaletteEditorModel(const Palette& live, bool swapBW) {
    EditorDefaults = Palette::Defaults();
    EditorPalette = live.All();
    if (swapBW) InvertBlackWhite(EditorPalette);
    labels_ = EditorPalette;
    LoadSpins(0);
    boldEntry_ = 0;
}

EditorCaptionFont PaletteEditorModel::CaptionFont(int entry) const {
    if ((entry & 15) == boldEntry_) return EditorCaptionFont::Bold12;
    return clicked_ ? EditorCaptionFont::Plain10 : EditorCaptionFont::WindowDefault;
}

void PaletteEditorModel::LoadSpins(int entry) {
    // Without the -1, setting red would write it to the selected entry together with green and
    // blue left over from the previous load.
    SelectedEntry = -1;
    const ColourNumber c = labels_[Index(entry)];
    SetSpin(kRed, Red(c));
    SetSpin(kGreen, Green(c));
    SetSpin(kBlue, Blue(c));
    SelectedEntry = entry & 15;
}

void PaletteEditorModel::PALnClick(int entry) {
    clicked_ = true;
    boldEntry_ = entry & 15;
    LoadSpins(entry);
}

void PaletteEditorModel::SetSpin(Channel c, int value) {
    spins_[c] = std::clamp(value, 0, 255);
    ChannelChanged();
}

void PaletteEditorModel::ChannelChanged() {
    if (!HasSelection()) return;
    labels_[Index(SelectedEntry)] =
        static_cast<ColourNumber>(spins_[kRed] + 256 * spins_[kGreen] + 65536 * spins_[kBlue]);
}

void PaletteEditorModel::ResetSelected(bool ctrlHeld, const RandomByteSource& random) {
    // An empty random source falls back to the defaults, even with Ctrl held.
    if (ctrlHeld && random) {
        SetSpin(kRed, random() & 0xFF);
        SetSpin(kGreen, random() & 0xFF);
        SetSpin(kBlue, random() & 0xFF);
        return;
    }
    const ColourNumber d = EditorDefaults[Index(SelectedEntry)];
    SetSpin(kRed, Red(d));
    SetSpin(kGreen, Green(d));
    SetSpin(kBlue, Blue(d));
}

void PaletteEditorModel::ResetOne(bool ctrlHeld, const RandomByteSource& random) {
    if (!HasSelection()) return;
    ResetSelected(ctrlHeld, random);
}

void PaletteEditorModel::ResetAll(bool ctrlHeld, const RandomByteSource& random) {
    if (!HasSelection()) return;
    // The start is saved because the loop moves SelectedEntry: from 3 it visits 4 to 15, then 0 to
    // 3.
    const int s = SelectedEntry;
    for (int j = s + 1; j <= s + Palette::kSize; ++j) {
        SelectedEntry = j % Palette::kSize;
        ResetSelected(ctrlHeld, random);
    }
}

void PaletteEditorModel::Save() {
    EditorPalette = labels_;
    result_ = EditorResult::Save;
}

void PaletteEditorModel::Cancel() { result_ = EditorResult::Cancel; }

void CommitEditorPalette(const PaletteEditorModel& editor, Palette& live, bool swapBW) {
    // The swap is applied to a copy, so the editor's own palette stays as it was saved.
    Palette::Table t = editor.EditorPalette;
    if (swapBW) InvertBlackWhite(t);
    live.SetAll(t);
}

}  // namespace vx
