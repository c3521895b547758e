// The palette editor window over its model.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "support/app_support.h"
#include "focus_picture.h"
#include "palette_editor_dialog.h"

namespace vx {
namespace {

// Drives the palette editor dialog by calling its methods and setting its spin boxes, without
// running its event loop, then reads the result from the widgets and from the model behind them.
// Each test gets a fresh palette, a model built from it and a dialog built on that model, so no
// edit carries over to another test. The last test leaves the dialog aside and compares a picture,
// pixel by pixel, as drawn and as shown.
class PaletteEditorDialogTest : public ::testing::Test {
protected:
    // First member: the application must exist before the dialog is built.
    QApplication& app = test::App();
    Palette live;
    PaletteEditorModel model{live, false};
    bool ctrl = false;
    // The first callback reads ctrl when it is called, so a test can change the flag between two
    // resets. The second gives 7, which the reset with ctrl set turns into the colour (7, 7, 7).
    PaletteEditorDialog form{model, nullptr, [this] { return ctrl; }, [] { return 7; }};
};

TEST_F(PaletteEditorDialogTest, LayoutAndCaptions) {
    EXPECT_EQ(form.windowTitle(), "Palette Editor");
    EXPECT_EQ(form.size(), QSize(420, 348));
    EXPECT_EQ(form.Colour(0)->geometry(), QRect(32, 37, 110, 30));
    EXPECT_EQ(form.Colour(7)->geometry(), QRect(32, 37 + 32 * 7, 110, 30));
    EXPECT_EQ(form.Colour(8)->geometry(), QRect(144, 37, 110, 30));
    EXPECT_EQ(form.Colour(0)->text(), "BLACK");
    EXPECT_EQ(form.Colour(8)->text(), "Gray");
    EXPECT_EQ(form.ChannelBox(1)->geometry(), QRect(336, 37, 72, 28));
    EXPECT_EQ(form.ChannelBox(3)->geometry(), QRect(336, 135, 72, 28));
    const char* captions[4] = {"Reset ONE", "Reset ALL", "Save", "Cancel"};
    // By button number, not from left to right: Save is button 3 but stands at 323, to the right
    // of Cancel at 232.
    const int lefts[4] = {29, 120, 323, 232};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(form.Button(n)->text(), captions[n - 1]);
        EXPECT_EQ(form.Button(n)->geometry(), QRect(lefts[n - 1], 306, 85, 30));
    }
    // Yellow has a black caption, blue a white one; entry 0 starts bold.
    EXPECT_EQ(form.Colour(11)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(form.Colour(12)->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(form.Colour(12)->palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_TRUE(form.Colour(0)->font().bold());
}

TEST_F(PaletteEditorDialogTest, EditingAnEntry) {
    form.PALnClick(9);
    EXPECT_EQ(form.ChannelBox(1)->value(), 255);
    EXPECT_EQ(form.ChannelBox(2)->value(), 0);
    EXPECT_TRUE(form.Colour(9)->font().bold());
    EXPECT_EQ(form.Colour(9)->font().pointSize(), 12);
    EXPECT_FALSE(form.Colour(0)->font().bold());
    EXPECT_EQ(form.Colour(0)->font().pointSize(), 10);

    form.ChannelBox(2)->setValue(255);  // the spin box's own change signal
    EXPECT_EQ(form.Colour(9)->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(form.Colour(9)->palette().color(QPalette::WindowText), QColor(0, 0, 0));

    // With ctrl set the reset takes its channels from the callback; without it the entry returns
    // to (255, 0, 0), the red it had before the edit.
    ctrl = true;
    form.ResetOne();
    EXPECT_EQ(form.Colour(9)->palette().color(QPalette::Window), QColor(7, 7, 7));
    ctrl = false;
    form.ResetOne();
    EXPECT_EQ(form.Colour(9)->palette().color(QPalette::Window), QColor(255, 0, 0));

    form.Save();
    EXPECT_EQ(model.Result(), EditorResult::Save);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(PaletteEditorDialogTest, ClosingIsCancel) {
    form.ChannelBox(1)->setValue(200);
    form.reject();
    EXPECT_EQ(model.Result(), EditorResult::Cancel);
}

TEST(FocusPicture, BlackIsTransparent) {
    test::App();
    const QImage drawn = DrawKeyboardInactivePicture();
    const QImage shown = KeyboardInactivePicture();
    ASSERT_EQ(shown.size(), QSize(150, 150));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    int red = 0, other = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x) {
            const QRgb d = drawn.pixel(x, y);
            // Checked both ways: a black pixel must be clear, and a clear pixel must come from a
            // black one. The mask drops the alpha byte, so only the drawn colour counts.
            EXPECT_EQ(qAlpha(shown.pixel(x, y)) == 0, (d & 0xFFFFFF) == 0);
            if (qRed(d) > 200 && qGreen(d) < 60) ++red;
            else if ((d & 0xFFFFFF) != 0) ++other;
        }
    EXPECT_GT(red, 1000);    // the prohibition sign
    EXPECT_GT(other, 1000);  // the keyboard
}

}  // namespace
}  // namespace vx
