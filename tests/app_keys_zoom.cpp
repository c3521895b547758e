// The whole program from the keyboard (tab order, accessible names, keys
// in the palette editor and the connect dialog) and the screen's zoom in
// the window (sizes, painting by whole pixels, the pointer, the setting).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "byte_monitor_window.h"
#include "connect_dialog.h"
#include "control_names.h"
#include "find_bar.h"
#include "main_window.h"
#include "palette_editor_dialog.h"
#include "screen_panel.h"
#include "screen_renderer.h"
#include "settings/config_file.h"
#include "support/app_support.h"
#include "support/view_probe.h"
#include "support/session_probe.h"

namespace vx {
namespace {

using test::App;
using test::FindAction;
using test::SessionProbe;
using test::ViewProbe;

// A control of its own: takes the focus with Tab and is not the inner
// editor of a combo or spin box (which hands its focus to the box).
bool IsControl(const QWidget* w) {
    if (!(w->focusPolicy() & Qt::TabFocus) || w->isWindow() || w->focusProxy()) return false;
    // A combo box's list lives in a popup window of its own.
    if (!w->window()->isAncestorOf(w) || w->window()->windowType() == Qt::Popup) return false;
    const QWidget* p = w->parentWidget();
    return !(qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p));
}

QString AccessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The controls under top that a screen reader would announce without a name.
QStringList Nameless(QWidget* top) {
    QStringList out;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (IsControl(w) && AccessibleName(w).isEmpty()) out << (w->objectName() + " " + w->metaObject()->className());
    // A combo box's list, in a popup of its own.
    for (QComboBox* c : top->findChildren<QComboBox*>())
        if (AccessibleName(c->view()).isEmpty()) out << (c->objectName() + " list");
    return out;
}

// The controls in Tab order from the first one.
QStringList TabOrder(QWidget* top, QWidget* first) {
    QStringList out;
    QWidget* w = first;
    do {
        if (IsControl(w) && w->isEnabled() && w->isVisibleTo(top) && top->isAncestorOf(w)) out << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && out.size() < 100);
    return out;
}

void Press(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class KeysZoomTest : public ::testing::Test {
protected:
    KeysZoomTest() { App(); }
    std::unique_ptr<MainWindow> Make() {
        MainWindow::Options o;
        o.startThreads = false;
        return std::make_unique<MainWindow>(std::move(o));
    }
    test::ConfigHome home;
};

TEST_F(KeysZoomTest, ConnectDialogIsUsedByKeysInReadingOrder) {
    Connection choice;
    ConnectDialogSeams seams;
    seams.listPorts = [] { return std::vector<PortEntry>{{"/dev/ttyACM0", "Pico W"}}; };
    seams.portExists = [](const std::string&) { return true; };
    seams.ctrlHeld = [] { return false; };
    ConnectDialog d(choice, std::move(seams));
    EXPECT_EQ(Nameless(&d), QStringList());
    EXPECT_EQ(TabOrder(&d, d.PortBox()),
              QStringList({"PortBox", "EditCheck", "BaudBox", "FormatButton", "FlowBox", "CancelButton", "OkButton"}));
    // Enter on a focused button presses it, as Space does.
    d.show();
    d.CancelButton()->setFocus();
    Press(&d, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(KeysZoomTest, PaletteEditorEntriesAreChosenByKeys) {
    Palette live;
    PaletteEditorModel model{live, false};
    PaletteEditorDialog d(
        model, nullptr, [] { return false; }, [] { return 7; });
    EXPECT_EQ(Nameless(&d), QStringList());
    QStringList want;
    for (int k = 0; k < 16; ++k) want << QString("Colour%1").arg(k);
    want << "ChannelBox1"
         << "ChannelBox2"
         << "ChannelBox3"
         << "Button1"
         << "Button2"
         << "Button4"
         << "Button3";
    EXPECT_EQ(TabOrder(&d, d.Colour(0)), want);

    d.show();
    d.Colour(0)->setFocus();
    // The arrows move within and across the two columns, stopping at the edges.
    const struct {
        int key, focused;
    } moves[] = {{Qt::Key_Up, 0},    {Qt::Key_Down, 1}, {Qt::Key_Right, 9},
                 {Qt::Key_Right, 9}, {Qt::Key_Left, 1}, {Qt::Key_Left, 1}};
    for (const auto& m : moves) {
        Press(d.focusWidget(), m.key);
        EXPECT_EQ(d.focusWidget(), d.Colour(m.focused)) << m.key;
    }
    // Focus alone chooses nothing; Space chooses, as a click does.
    EXPECT_FALSE(d.Colour(1)->font().bold());
    Press(d.focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(d.Colour(1)->font().bold());
    EXPECT_EQ(d.ChannelBox(1)->value(), 128) << "entry 1, dimmed red";
    Press(d.Colour(12), Qt::Key_Return);
    EXPECT_TRUE(d.Colour(12)->font().bold());
    EXPECT_EQ(d.ChannelBox(3)->value(), 255) << "entry 12, blue";
}

TEST_F(KeysZoomTest, EveryControlOfTheWindowAndTheMonitorHasAName) {
    auto f = Make();
    EXPECT_EQ(Nameless(f.get()), QStringList());
    EXPECT_FALSE(AccessibleName(ViewProbe::Finder(f->View())->Line()).isEmpty());
    f->View().ShowByteMonitor(true);
    ASSERT_TRUE(ViewProbe::MonitorWindow(f->View()));
    EXPECT_EQ(Nameless(ViewProbe::MonitorWindow(f->View())), QStringList());
    f->View().ShowByteMonitor(false);
}

// The font and file choosers Qt builds leave controls unnamed; named,
// each has a name a reader can say.
TEST_F(KeysZoomTest, TheChoosersQtBuildsAreNamed) {
    QFontDialog font;
    QFileDialog file(nullptr, "Save File As");
    file.setOption(QFileDialog::DontUseNativeDialog);
    for (QDialog* d : {static_cast<QDialog*>(&font), static_cast<QDialog*>(&file)}) {
        d->show();
        NameControls(d);
        EXPECT_EQ(Nameless(d), QStringList()) << d->windowTitle().toStdString();
        d->hide();
    }
}

// The panel paints the 1x picture with every pixel a whole k × k block;
// the cursor block and the focus picture grow with it; every pixel of a
// zoomed block points at its 1x pixel.
TEST_F(KeysZoomTest, TheZoomedPanelIsThe1xPictureByWholePixels) {
    auto f = Make();
    SessionProbe::Feed(f->View().TerminalSession(),
                       "\x1b[1;31mred\x1b[0m\r\n\x10INK 255 255 0 1\r\n\x10LINE 0 0 639 383\r\n\x1b[7;12H");
    f->View().TerminalSession().Ticks().Receive();
    ScreenPanel* s = f->View().Screen();
    s->UpdateChanged();
    // The children over the picture: the cursor block, and the focus
    // picture of a window that is not active.
    s->CursorBlockLabel()->hide();
    s->FocusPictureLabel()->hide();
    const QImage at1x = s->ScreenImage();
    ASSERT_EQ(at1x.size(), QSize(640, 384));
    for (int k : {2, 3, 1}) {
        SCOPED_TRACE(k);
        s->SetZoom(k);
        EXPECT_EQ(s->size(), QSize(640 * k, 384 * k));
        EXPECT_EQ(s->CursorBlockLabel()->size(), QSize(8 * k, 16 * k));
        f->View().PlaceCursorBlock();
        const TerminalSnapshot at = SessionProbe::Snapshot(f->View().TerminalSession());
        EXPECT_EQ(s->CursorBlockLabel()->pos(), QPoint((at.cursorCol - 1) * 8 * k, (at.cursorRow - 1) * 16 * k));
        EXPECT_EQ(s->FocusPictureLabel()->width(), 150 * k);
        EXPECT_EQ(s->ScreenImage(), at1x) << "the 1x picture is kept";
        const QImage painted = s->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(painted.size(), s->size());
        EXPECT_EQ(painted, at1x.scaled(at1x.size() * k, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        EXPECT_EQ(s->ScreenPixelAt(QPoint(33 * k + k - 1, 20 * k)), QPoint(33, 20));
    }
}

// The offscreen monitor (800 × 600) holds 1x only: a saved 3x is kept in
// the settings but 1x is drawn, and the menu greys what does not fit.
TEST_F(KeysZoomTest, AZoomThatDoesNotFitIsKeptButNotDrawn) {
    ConfigSettings stored;
    SetExtra(stored, kZoomKey, "3");
    std::filesystem::create_directories(home.Dir() + "/Vexilon64");
    std::ofstream(home.ConfigFile(), std::ios::binary) << FormatConfig(stored);
    {
        auto f = Make();
        EXPECT_EQ(f->ZoomSetting(), ZoomChoice::X3);
        EXPECT_EQ(f->View().Screen()->Zoom(), 1);
        f->PreparePopupMenu();
        EXPECT_TRUE(FindAction(f->PopupMenu(), "&3\u00d7")->isChecked());
        EXPECT_FALSE(FindAction(f->PopupMenu(), "&3\u00d7")->isEnabled());
        EXPECT_FALSE(FindAction(f->PopupMenu(), "&2\u00d7")->isEnabled());
        EXPECT_TRUE(FindAction(f->PopupMenu(), "&1\u00d7")->isEnabled());
        EXPECT_TRUE(FindAction(f->PopupMenu(), "&fit the window")->isEnabled());
        f->ChooseZoom(ZoomChoice::Fit);
        EXPECT_EQ(f->View().Screen()->Zoom(), 1);
        f->ShutDown();
    }
    ConfigSettings saved;
    ASSERT_TRUE(LoadConfig(home.ConfigFile(), saved));
    EXPECT_EQ(ExtraText(saved, kZoomKey, ""), "fit");
    // A word this build does not know is 1x.
    SetExtra(stored, kZoomKey, "4");
    std::ofstream(home.ConfigFile(), std::ios::binary) << FormatConfig(stored);
    EXPECT_EQ(Make()->ZoomSetting(), ZoomChoice::X1);
}

}  // namespace
}  // namespace vx
