// MainWindow: the window's size around the view, the zoom that fits, and
// the "screen font" command.
#include <QFontDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "control_names.h"
#include "main_window.h"
#include "note_fit.h"
#include "qt_host.h"
#include "screen_panel.h"
#include "window_geometry.h"

namespace vx {

// The order matters: LayoutScreen fixes the window's size around the view, and CentreOnWorkArea
// then reads that size. StartUp calls this before the window is shown.
void MainWindow::LayoutWindow() {
    view_->LayOutStatusLine();
    LayoutScreen();
    CentreOnWorkArea();
}

// Everything is measured at 1x, so the answer does not depend on the zoom in force. Without a
// screen it is 1.
int MainWindow::ZoomFitting() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return 1;
    const QRect area = s->availableGeometry();
    const int fx = geometry().x() - frameGeometry().x();
    const int fy = geometry().y() - frameGeometry().y();
    const QSize client = view_->SizeAtZoom(1);
    const QSize screen = view_->ScreenSizeAtZoom(1);
    ZoomRoom room;
    room.screenWidth = screen.width();
    room.screenHeight = screen.height();
    // What does not grow with the zoom: the view's own margins and the frame. The right and bottom
    // borders are taken to be as wide as the left one. With a client of 660x500, a screen of
    // 640x480, fx 8 and fy 31, this gives 20 + 16 = 36 across and 20 + 31 + 8 = 59 down.
    room.otherWidth = client.width() - room.screenWidth + 2 * fx;
    room.otherHeight = client.height() - room.screenHeight + fy + fx;
    room.areaWidth = area.width();
    room.areaHeight = area.height();
    return FitFactor(room);
}

void MainWindow::LayoutScreen() {
    view_->LayOut(ZoomFactor(zoomChoice_, ZoomFitting()));
    const QSize client = view_->size();
    // An unchanged size leaves the window where it is, even if it hangs over an edge.
    if (size() == client) return;
    // The last setFixedSize left the minimum and maximum at the old size, so both are lifted
    // before the new one is set.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(client);
    // A window grown past the work area's right or bottom edge moves back in.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // A hidden window is not moved here; at start-up CentreOnWorkArea places it.
    if (!s || !isVisible()) return;
    const QRect area = s->availableGeometry();
    const QRect outer = frameGeometry();
    // Both are zero or negative, so the window only moves left or up. With the work area ending at
    // 1919 and the frame at 1999, dx is -80. A window larger than the area stops at its left and
    // top edges, which keeps the caption in reach.
    const int dx = std::min(0, area.right() - outer.right()), dy = std::min(0, area.bottom() - outer.bottom());
    if (dx != 0 || dy != 0) move(std::max(area.left(), x() + dx), std::max(area.top(), y() + dy));
}

// The choice is stored first because LayoutScreen reads it. It is the choice that is kept, not the
// factor, so the factor is worked out anew at each layout.
void MainWindow::ChooseZoom(ZoomChoice choice) {
    zoomChoice_ = choice;
    LayoutScreen();
    view_->RefreshScreen();
}

void MainWindow::CentreOnWorkArea() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    // The area's origin is added because it need not be 0,0. An area 1920 wide from 0 and a window
    // 660 wide give x = 630.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

// StartUp falls back to the default font when this is false. A proportional face is refused before
// its cell is measured.
bool MainWindow::ScreenFontFits(const ScreenFontSpec& font) const {
    const QFont resolved = ResolveScreenFont(font);
    if (!IsMonospaced(resolved)) return false;
    const QSize cell = vx::MeasureCell(resolved);
    // The window is not laid out yet: the client size comes from the
    // layout rules, and the frame is not known before it is shown.
    FontChangeInput in;
    in.cellWidth = cell.width();
    in.cellHeight = cell.height();
    in.client = WindowClientSize(QFontMetrics(StatusLineFont()).height(), 0, 0);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a screen, a square of 32768 pixels stands in for the work area.
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    in.workArea = {area.width(), area.height()};
    // CheckFontChange returns a refusal or nothing, so an empty result means the font fits.
    return !CheckFontChange(in);
}

void MainWindow::ChooseScreenFont() {
    QFontDialog dialog(DialogFont(screenFont_), this);
    dialog.setWindowTitle("Select Screen Font");
    // Only monospaced faces are listed; one reached anyway (a name typed
    // in) is refused with a word.
    dialog.setOption(QFontDialog::MonospacedFonts);
    NameControls(&dialog);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    // Done whether the dialog was accepted or cancelled, and before UseDialogFont can show a
    // message.
    ReturnKeysTo(this);
    if (chosen) UseDialogFont(dialog.selectedFont());
}

bool MainWindow::UseDialogFont(const QFont& chosen) {
    const ScreenFontSpec spec = SpecFromDialogFont(chosen);
    // The test is on the resolved font, the one ApplyScreenFont measures, not on the face as
    // picked.
    const QFont resolved = ResolveScreenFont(spec);
    if (!IsMonospaced(resolved)) {
        view_->HostSeam().ShowMessage(ProportionalFontMessage(resolved));
        return false;
    }
    return ApplyScreenFont(spec);
}

// The caller has already ruled out proportional faces; only the size limits are checked here.
bool MainWindow::ApplyScreenFont(const ScreenFontSpec& font) {
    view_->HideCursorBlock();
    const QFont resolved = ResolveScreenFont(font);
    const QSize cell = vx::MeasureCell(resolved);
    const QSize screenNow = view_->Screen()->size();
    FontChangeInput in;
    in.client = {width(), height()};
    in.screen = {screenNow.width(), screenNow.height()};
    in.cellWidth = cell.width();
    in.cellHeight = cell.height();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    in.workArea = {area.width(), area.height()};
    in.frameLeft = geometry().x() - frameGeometry().x();
    in.frameTop = geometry().y() - frameGeometry().y();
    // A refusal comes before anything is stored, so the old font, layout and timers stay as they
    // were.
    if (const auto refusal = CheckFontChange(in)) {
        const auto& d = refusal->data;
        view_->TerminalSession().Status().PostRefusal(refusal->code, d[0], d[1], d[2], d[3]);
        return false;
    }

    // The timers rest while font and layout change, and resume only if they were running before.
    const bool timersRunning = view_->PauseTimers();
    screenFont_ = font;
    view_->ChangeScreenFont(font);
    // The window keeps its top-left corner; at 1x it is the size needed.
    LayoutScreen();
    if (timersRunning) view_->ResumeTimers();
    return true;
}

}  // namespace vx
