// TForm1: the widgets, the layout that follows the screen font, and the
// "screen font" command.
#include <QFontDialog>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScreen>

#include "form1.h"
#include "qt_host.h"
#include "screen_panel.h"
#include "window_geometry.h"

namespace vx {

namespace {

// The screen frame: a rectangle in palette entry 0.
class FrameShape final : public QWidget {
public:
    using QWidget::QWidget;
    // Returns early on an unchanged colour, so FillShape1 may call this as often as it likes
    // without queuing repaints. The new colour shows at the next paint event, not at once.
    void SetColour(const QColor& c) {
        if (c == colour_) return;
        colour_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    // Matches what paintEvent draws before the first SetColour, so setting black first needs no
    // update.
    QColor colour_ = Qt::black;
};

// Left edge and width of Label1..Label8 as the window description has them.
constexpr int kLabelLeft[8] = {0, 173, 220, 268, 310, 382, 454, 532};
// Label8 ends at 532 + 105 = 637, or 639 after the 2 pixel shift in LayoutWindow. These columns
// are fixed and do not grow with the screen font.
constexpr int kLabelWidth[8] = {161, 35, 35, 35, 65, 65, 65, 105};

constexpr const char* kMemoHint =
    " Select the text you want to copy using the mouse, \n"
    " then press control-C to copy it to the clipboard. \n"
    " When finished, press ENTER to exit this view. ";

// Sized in pixels rather than points, so text heights derived from it do not follow the screen's
// DPI setting.
QFont PixelFont(const char* family, int pixels) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixels);
    return f;
}

// Ascent plus descent, without the leading between lines.
int TextHeight(const QFont& f) { return QFontMetrics(f).height(); }

}  // namespace

// Creates the widgets with provisional geometry. LayoutWindow needs all of them to exist, and
// statusShown_ to be filled, before it can place and colour them.
void TForm1::BuildWidgets() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(p);

    // Siblings stack in order of creation: the frame must come before panel1_, or it would cover
    // the screen.
    shape1_ = new FrameShape(this);
    shape1_->setObjectName("Shape1");
    panel1_ = new ScreenPanel(term_, this);

    const QFont design = PixelFont("Monospace", 11);
    statusShown_ = DesignStatusLine();
    for (int i = 0; i < 8; ++i) {
        const StatusLabel& d = statusShown_.labels[static_cast<size_t>(i)];
        auto* l = new QLabel(BytesToText(d.caption), this);
        l->setObjectName(QString("Label%1").arg(i + 1));
        l->setFont(design);
        l->setAlignment(Qt::AlignCenter);
        // Captions are never markup; Qt need not look for it at every write.
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(kLabelLeft[i], 0, kLabelWidth[i], 14);
        const std::string_view hint = kStatusHints[static_cast<size_t>(i)];
        if (!hint.empty()) l->setToolTip(BytesToText(hint));
        labels_[static_cast<size_t>(i)] = l;
    }

    // A child of the screen panel, so its coordinates count from the panel's corner. It stays
    // hidden and disabled until MenuItem3Click fills it and CloseSelectView puts it away again.
    memo_ = new QPlainTextEdit(panel1_);
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without the default margin the text starts at the very corner, as the screen's text cells
    // do.
    memo_->document()->setDocumentMargin(0);
    memo_->setToolTip(QString::fromLatin1(kMemoHint));
    memo_->setGeometry(0, 0, 94, 90);
    memo_->setEnabled(false);
    memo_->hide();

    panel2_ = new QFrame(this);
    panel2_->setObjectName("Panel2");
    static_cast<QFrame*>(panel2_)->setFrameShape(QFrame::Panel);
    // A child widget does not paint its own background by default; this keeps what lies behind the
    // panel from showing through.
    panel2_->setAutoFillBackground(true);
    label9_ = new QLabel(panel2_);
    label9_->setObjectName("Label9");
    label9_->setAlignment(Qt::AlignCenter);
}

// Resolves screenFont_ and gives the same cell size to the terminal model and the panel, which
// must agree on it. The vx:: prefix is needed because this method hides the free function of that
// name.
void TForm1::MeasureCell() {
    const QFont font = ResolveScreenFont(screenFont_);
    const QSize cell = vx::MeasureCell(font);
    term_.SetCellSize(cell.width(), cell.height());
    panel1_->SetScreenFont(font, cell.width(), cell.height());
}

// Places everything from top to bottom: the label row sets where the frame starts, and the cell
// size sets how large it is. MeasureCell has to run first, since CellWidth and CellHeight are read
// from the terminal below.
void TForm1::LayoutWindow() {
    MeasureCell();
    bevelHeight_ = TextHeight(PixelFont("Monospace", 11)) + 4;

    labelFont_ = PixelFont("Courier New", 11);
    const int labelHeight = TextHeight(labelFont_);
    for (int i = 0; i < 8; ++i) {
        QLabel* l = labels_[static_cast<size_t>(i)];
        l->setFont(labelFont_);
        l->setGeometry(kLabelLeft[i] + 2, 2, kLabelWidth[i], labelHeight);
    }
    QFont big("Courier New");
    big.setPointSize(16);
    label9_->setFont(big);

    const int cw = term_.CellWidth(), ch = term_.CellHeight();
    // The frame holds 80 columns by 24 rows plus a margin on each side. An 8 by 16 cell gives 640
    // by 384 pixels before the margins.
    shape1_->setGeometry(0, labelHeight + 4, 80 * cw + 2 * kFrameMargin, 24 * ch + 2 * kFrameMargin);
    FillShape1();
    panel1_->move(shape1_->x() + kFrameMargin, shape1_->y() + kFrameMargin);

    // The lamp colours of the design status line.
    for (int n = 1; n <= StatusLineView::kLabels; ++n) ApplyStatusColour(n, statusShown_.Label(n).colour);

    const ClientSize client = WindowClientSize(labelHeight, cw, ch);
    // The size must be set before centring, which reads width() and height().
    setFixedSize(client.width, client.height);
    CentreOnWorkArea();
}

// Has to be called again after palette entry 0 may have changed, as the frame keeps its own copy
// of the colour. fromRgb ignores alpha bits, so the frame is opaque.
void TForm1::FillShape1() {
    const Rgb c = term_.palette.RgbAt(0);
    static_cast<FrameShape*>(shape1_)->SetColour(QColor::fromRgb(static_cast<QRgb>(c)));
}

void TForm1::CentreOnWorkArea() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    // The area's own origin is added because a taskbar or a second monitor can move it from 0,0.
    // An area 1920 wide at x 0 and a window 660 wide give x = 630.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TForm1::MenuItem5Click() {
    QFont start = ResolveScreenFont(screenFont_);
    // The dialog opens at the stored point size, whatever size the resolved font carries.
    start.setPointSize(screenFont_.size);
    QFontDialog dialog(start, this);
    dialog.setWindowTitle("Select Screen Font");
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont chosen = dialog.selectedFont();
    int size = chosen.pointSize();
    // A font set in pixels reports a point size of -1. Its pixels are converted at 96 per inch, so
    // 16 become 12 points, and max keeps a tiny font from ending at 0.
    if (size <= 0) size = std::max(1, chosen.pixelSize() * 72 / 96);
    ApplyScreenFont(ScreenFontSpec{chosen.family().toStdString(), size});
}

// Measures the font and lets CheckFontChange judge it before anything is resized. On refusal the
// error is posted with its four values and false is returned, with screenFont_, the cell size and
// the timers as they were.
bool TForm1::ApplyScreenFont(const ScreenFontSpec& font) {
    QLabel* block = panel1_->VTcursor();
    block->hide();
    block->move(0, 0);

    const QFont resolved = ResolveScreenFont(font);
    const QSize cell = vx::MeasureCell(resolved);
    FontChangeInput in;
    in.client = {width(), height()};
    in.screen = {panel1_->width(), panel1_->height()};
    in.cellWidth = cell.width();
    in.cellHeight = cell.height();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, a work area of 32768 by 32768 stands in, large enough not to limit
    // ordinary fonts.
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    in.workArea = {area.width(), area.height()};
    // The client area's offset inside the window frame: the left border's width here, the title
    // bar's height with the top border below.
    in.frameLeft = geometry().x() - frameGeometry().x();
    in.frameTop = geometry().y() - frameGeometry().y();
    if (const auto refusal = CheckFontChange(in)) {
        const auto& d = refusal->data;
        term_.errors.Post(refusal->code, d[0], d[1], d[2], d[3]);
        return false;
    }

    const ClientSize need = NeededClientSize(in);
    // Timer1 speaks for all three timers: they are stopped during the change and restarted only if
    // it was running.
    const bool timersRunning = Timer1.isActive();
    Timer1.stop();
    Timer3.stop();
    Timer4.stop();
    // Lifts the limits that an earlier setFixedSize left, so the window is free to take its new
    // size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    screenFont_ = font;
    term_.SetCellSize(cell.width(), cell.height());
    panel1_->SetScreenFont(resolved, cell.width(), cell.height());
    shape1_->resize(80 * cell.width() + 2 * kFrameMargin, 24 * cell.height() + 2 * kFrameMargin);
    // Keeps Image3 against the panel's right edge: a panel 640 wide and an image 20 wide give x =
    // 620.
    panel1_->Image3()->move(panel1_->width() - panel1_->Image3()->width(), 0);
    setFixedSize(need.width, need.height);
    if (timersRunning) {
        Timer1.start();
        Timer3.start();
        Timer4.start();
    }
    // Comes last, when model, panel and window already have the new cell size.
    term_.ResetTerminal(true);
    return true;
}

}  // namespace vx
