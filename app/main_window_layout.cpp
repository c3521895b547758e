// MainWindow: the widgets, the layout that follows the screen font, and the
// "screen font" command.
#include <QFontDialog>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>

#include "accessible_text.h"
#include "age_label.h"
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScreen>
#include <algorithm>

#include "control_names.h"
#include "main_window.h"
#include "note_fit.h"
#include "qt_host.h"
#include "find_bar.h"
#include "screen_panel.h"
#include "start_hint.h"
#include "window_geometry.h"

namespace vx {

namespace {

// The screen frame: a rectangle in palette entry 0.
class FrameShape final : public QWidget {
public:
    using QWidget::QWidget;
    void SetColour(const QColor& c) {
        if (c == colour_) return;
        colour_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_ = Qt::black;
};

// Left edge and width of the status fields, left to right.
constexpr int kLabelLeft[8] = {0, 173, 220, 268, 310, 382, 454, 532};
constexpr int kLabelWidth[8] = {161, 35, 35, 35, 65, 65, 65, 105};
constexpr const char* kStatusObjectNames[8] = {"CharKey",    "RxAge",   "TxAge",     "RxFill",
                                               "OnlineLamp", "LogLamp", "PasteSize", "ModemLines"};

constexpr const char* kSelectViewHint =
    " Select the text you want to copy using the mouse, \n"
    " then press control-C to copy it to the clipboard. \n"
    " When finished, press ENTER to exit this view. ";

QFont PixelFont(const char* family, int pixels) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixels);
    return f;
}

int TextHeight(const QFont& f) { return QFontMetrics(f).height(); }

}  // namespace

void MainWindow::BuildWidgets() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    // The focus picture shows while the window is inactive, and its tooltip
    // says what it means: tooltips must show in an inactive window too.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(p);

    frame_ = new FrameShape(this);
    frame_->setObjectName("Frame");
    screen_ = new ScreenPanel(session_.Screen(), this);

    const QFont design = PixelFont("Monospace", 11);
    statusShown_ = DesignStatusLine();
    for (int i = 0; i < 8; ++i) {
        const StatusLabel& d = statusShown_.labels[static_cast<size_t>(i)];
        const StatusField field = StatusLineView::kFields[static_cast<size_t>(i)];
        const QString name = BytesToText(kStatusFieldNames[static_cast<size_t>(i)]);
        QWidget* l = nullptr;
        if (field == StatusField::RxAge || field == StatusField::TxAge) {
            l = new AgeLabel(BytesToText(d.caption), this);
            MarkStatusField(l, name);
        } else {
            auto* label = new QLabel(this);
            MarkStatusField(label, name);
            label->setText(BytesToText(d.caption));
            label->setAlignment(Qt::AlignCenter);
            // Captions are never markup; Qt need not look for it at every write.
            label->setTextFormat(Qt::PlainText);
            l = label;
        }
        l->setObjectName(kStatusObjectNames[static_cast<size_t>(i)]);
        l->setFont(design);
        l->setGeometry(kLabelLeft[i], 0, kLabelWidth[i], 14);
        l->setToolTip(BytesToText(kStatusHints[static_cast<size_t>(i)]));
        labels_[static_cast<size_t>(i)] = l;
    }
    linkNote_ = new QLabel(this);
    linkNote_->setObjectName("LinkNote");
    MarkStatusField(linkNote_, BytesToText(kStatusNoteName));
    linkNote_->setFont(design);
    StyleStatusNote(linkNote_);
    linkNote_->hide();

    findBar_ = new FindBar(screen_);
    findBar_->onText = [this](const QString& text) {
        session_.Find().SetText(text.toStdString());
        ShowFound();
    };
    findBar_->Line()->onOlder = [this] {
        session_.Find().Older();
        ShowFound();
    };
    findBar_->Line()->onNewer = [this] {
        session_.Find().Newer();
        ShowFound();
    };
    findBar_->Line()->onClose = [this] {
        swallowRelease_ = Qt::Key_Escape;
        CloseFindBar();
    };
    selectView_ = new QPlainTextEdit(screen_);
    selectView_->setObjectName("SelectView");
    selectView_->setAccessibleName("select/copy text");
    selectView_->setReadOnly(true);
    selectView_->setFrameShape(QFrame::NoFrame);
    selectView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    selectView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    selectView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    selectView_->document()->setDocumentMargin(0);
    selectView_->setToolTip(QString::fromLatin1(kSelectViewHint));
    selectView_->setGeometry(0, 0, 94, 90);
    selectView_->setEnabled(false);
    selectView_->hide();

    // A sibling over the screen, not its child: nothing of it is the screen's.
    startHint_ = new StartHint(this);

    volumePanel_ = new QFrame(this);
    volumePanel_->setObjectName("VolumePanel");
    volumePanel_->setAccessibleName("bell volume");
    static_cast<QFrame*>(volumePanel_)->setFrameShape(QFrame::Panel);
    volumePanel_->setAutoFillBackground(true);
    volumeGauge_ = new QLabel(volumePanel_);
    volumeGauge_->setObjectName("VolumeGauge");
    volumeGauge_->setAlignment(Qt::AlignCenter);
}

void MainWindow::MeasureCell() {
    const QFont font = ResolveScreenFont(screenFont_);
    const QSize cell = vx::MeasureCell(font);
    session_.Screen().SetCellSize(cell.width(), cell.height());
    screen_->SetScreenFont(font, cell.width(), cell.height());
}

void MainWindow::LayoutWindow() {
    MeasureCell();
    bevelHeight_ = TextHeight(PixelFont("Monospace", 11)) + 4;

    labelFont_ = StatusLineFont();
    const int labelHeight = TextHeight(labelFont_);
    for (int i = 0; i < 8; ++i) {
        QWidget* l = labels_[static_cast<size_t>(i)];
        l->setFont(labelFont_);
        l->setGeometry(kLabelLeft[i] + 2, 2, kLabelWidth[i], labelHeight);
    }
    // The note's own line, under the fields, from the left edge.
    linkNote_->setFont(labelFont_);
    linkNoteWidth_ = kLabelWidth[1];
    linkNote_->setGeometry(kLabelLeft[0] + 2, NoteLineTop(labelHeight), linkNoteWidth_, labelHeight);
    QFont big("Courier New");
    big.setPointSize(16);
    volumeGauge_->setFont(big);

    PaintFrameColour();
    // The lamp colours of the design status line.
    for (StatusField f : StatusLineView::kFields) ApplyStatusColour(f, statusShown_.Label(f).colour);

    LayoutScreen();
    CentreOnWorkArea();
}

int MainWindow::ZoomFitting() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return 1;
    const QRect area = s->availableGeometry();
    const int fx = geometry().x() - frameGeometry().x();
    const int fy = geometry().y() - frameGeometry().y();
    const int cw = session_.Screen().CellWidth(), ch = session_.Screen().CellHeight();
    const ClientSize client = WindowClientSize(TextHeight(labelFont_), cw, ch);
    ZoomRoom room;
    room.screenWidth = 80 * cw;
    room.screenHeight = 24 * ch;
    room.otherWidth = client.width - room.screenWidth + 2 * fx;
    room.otherHeight = client.height - room.screenHeight + fy + fx;
    room.areaWidth = area.width();
    room.areaHeight = area.height();
    return FitFactor(room);
}

void MainWindow::LayoutScreen() {
    screen_->SetZoom(ZoomFactor(zoomChoice_, ZoomFitting()));
    const int k = screen_->Zoom();
    const int labelHeight = TextHeight(labelFont_);
    const int cw = session_.Screen().CellWidth(), ch = session_.Screen().CellHeight();
    frame_->setGeometry(0, FrameTop(labelHeight), screen_->width() + 2 * kFrameMargin,
                        screen_->height() + 2 * kFrameMargin);
    screen_->move(frame_->x() + kFrameMargin, frame_->y() + kFrameMargin);
    QLabel* picture = screen_->FocusPictureLabel();
    if (!picture->isHidden()) picture->move(screen_->width() - picture->width(), 0);
    if (findBar_->isVisible()) findBar_->setGeometry(0, 0, screen_->width(), findBar_->sizeHint().height());
    if (SelectViewShown()) selectView_->setGeometry(screen_->rect());
    PlaceCursorBlock();
    const ClientSize client = WindowClientSize(labelHeight, cw * k, ch * k);
    if (size() == QSize(client.width, client.height)) return;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(client.width, client.height);
    // A window grown past the work area's right or bottom edge moves back in.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s || !isVisible()) return;
    const QRect area = s->availableGeometry();
    const QRect outer = frameGeometry();
    const int dx = std::min(0, area.right() - outer.right()), dy = std::min(0, area.bottom() - outer.bottom());
    if (dx != 0 || dy != 0) move(std::max(area.left(), x() + dx), std::max(area.top(), y() + dy));
}

void MainWindow::ChooseZoom(ZoomChoice choice) {
    zoomChoice_ = choice;
    LayoutScreen();
    RefreshScreen();
}

void MainWindow::PaintFrameColour() {
    const Rgb c = session_.Screen().Colours().RgbAt(0);
    static_cast<FrameShape*>(frame_)->SetColour(QColor::fromRgb(static_cast<QRgb>(c)));
}

void MainWindow::CentreOnWorkArea() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

bool MainWindow::ScreenFontFits(const ScreenFontSpec& font) const {
    const QFont resolved = ResolveScreenFont(font);
    if (!IsMonospaced(resolved)) return false;
    const QSize cell = vx::MeasureCell(resolved);
    // The window is not laid out yet: the client size comes from the
    // layout rules, and the frame is not known before it is shown.
    FontChangeInput in;
    in.cellWidth = cell.width();
    in.cellHeight = cell.height();
    in.client = WindowClientSize(TextHeight(StatusLineFont()), 0, 0);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    in.workArea = {area.width(), area.height()};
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
    ReturnKeysTo(this);
    if (chosen) UseDialogFont(dialog.selectedFont());
}

bool MainWindow::UseDialogFont(const QFont& chosen) {
    const ScreenFontSpec spec = SpecFromDialogFont(chosen);
    const QFont resolved = ResolveScreenFont(spec);
    if (!IsMonospaced(resolved)) {
        host_.ShowMessage(ProportionalFontMessage(resolved));
        return false;
    }
    return ApplyScreenFont(spec);
}

bool MainWindow::ApplyScreenFont(const ScreenFontSpec& font) {
    QLabel* block = screen_->CursorBlockLabel();
    block->hide();
    block->move(0, 0);

    const QFont resolved = ResolveScreenFont(font);
    const QSize cell = vx::MeasureCell(resolved);
    FontChangeInput in;
    in.client = {width(), height()};
    in.screen = {screen_->width(), screen_->height()};
    in.cellWidth = cell.width();
    in.cellHeight = cell.height();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    in.workArea = {area.width(), area.height()};
    in.frameLeft = geometry().x() - frameGeometry().x();
    in.frameTop = geometry().y() - frameGeometry().y();
    if (const auto refusal = CheckFontChange(in)) {
        const auto& d = refusal->data;
        session_.Status().PostRefusal(refusal->code, d[0], d[1], d[2], d[3]);
        return false;
    }

    const bool timersRunning = receiveTimer.isActive();
    receiveTimer.stop();
    transferTimer.stop();
    errorTimer.stop();
    screenFont_ = font;
    session_.Screen().ChangeFont(cell.width(), cell.height());
    screen_->SetScreenFont(resolved, cell.width(), cell.height());
    screen_->FocusPictureLabel()->move(screen_->width() - screen_->FocusPictureLabel()->width(), 0);
    // The window keeps its top-left corner; at 1x it is the size needed.
    LayoutScreen();
    if (timersRunning) {
        receiveTimer.start(TickFacet::kReceiveTickMs);
        SyncTimers();
    }
    return true;
}

}  // namespace vx
