#pragma once
// PaletteEditorDialog, the palette editor: sixteen colour labels in a dimmed and a
// normal column, three spin boxes for the selected entry, and the reset,
// cancel and save buttons. A thin view over PaletteEditorModel.
#include <QDialog>
#include <array>
#include <functional>

#include "graphics/palette_editor_model.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace vx {

class PaletteEditorDialog final : public QDialog {
    Q_OBJECT
public:
    // ctrlHeld tells whether Ctrl is down as a reset button is clicked.
    PaletteEditorDialog(PaletteEditorModel& model, QWidget* parent = nullptr, std::function<bool()> ctrlHeld = {},
                        RandomByteSource random = {});

    QLabel* Colour(int entry) const { return colours_[static_cast<size_t>(entry)]; }
    QSpinBox* ChannelBox(int n) const { return spins_[static_cast<size_t>(n - 1)]; }
    QPushButton* Button(int n) const { return buttons_[static_cast<size_t>(n - 1)]; }

    void PALnClick(int entry);
    void ChannelChanged(int n, int value);
    void ResetOne();
    void ResetAll();
    void Save();
    void Cancel();

    // Escape and the title bar's close button are "Cancel".
    void reject() override { Cancel(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildWidgets();
    // A key on a colour entry; true when it was the entry's.
    bool ColourKey(int entry, int key);
    // Shows the model: label colours, captions, fonts and the spin boxes.
    void ShowModel();

    PaletteEditorModel& model_;
    std::function<bool()> ctrlHeld_;
    RandomByteSource random_;
    std::array<QLabel*, 16> colours_{};
    std::array<QSpinBox*, 3> spins_{};
    std::array<QPushButton*, 4> buttons_{};
};

}  // namespace vx
