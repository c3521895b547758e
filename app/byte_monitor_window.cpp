#include "byte_monitor_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "session/session.h"

namespace vx {

namespace {

// Sent bytes stand out from received ones.
const QColor kReceivedColour(0, 0, 0);
const QColor kSentColour(150, 30, 30);
const QColor kTelnetColour(110, 110, 110);
constexpr int kMargin = 4;
constexpr int kRefreshMs = 100;

}  // namespace

HexDumpView::HexDumpView(const ByteMonitor& monitor, QWidget* parent) : QAbstractScrollArea(parent), monitor_(monitor) {
    setObjectName("HexDumpView");
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    viewport()->setFont(font);
    // At least 1, because VisibleLines divides by it.
    lineHeight_ = std::max(1, QFontMetrics(font).lineSpacing());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // "  0000  " + 16 × "xx " + " " + " " + 16 characters.
    setMinimumWidth(QFontMetrics(font).horizontalAdvance(QString(76, 'x')) + 2 * kMargin +
                    verticalScrollBar()->sizeHint().width());
}

// Counts whole lines and gives at least 1 even when the viewport is too low for one.
int HexDumpView::VisibleLines() const { return std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight_); }

void HexDumpView::Sync() {
    const uint64_t first = monitor_.FirstLine();
    const uint64_t end = monitor_.EndLine();
    const uint64_t lines = end - first;
    const int visible = VisibleLines();
    const uint64_t maxTop = lines > static_cast<uint64_t>(visible) ? end - static_cast<uint64_t>(visible) : first;
    // When not following, the view stays on its line until that line leaves the dump, then moves
    // to the nearest one still valid.
    top_ = following_ ? maxTop : std::clamp(top_, first, maxTop);
    // Setting the range or value can call scrollContentsBy, which would take a half-updated bar
    // for the user's scrolling and overwrite top_ and following_.
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(maxTop - first));
    bar->setPageStep(visible);
    bar->setValue(static_cast<int>(top_ - first));
    syncing_ = false;
    viewport()->update();
}

void HexDumpView::scrollContentsBy(int, int) {
    if (syncing_) return;
    QScrollBar* bar = verticalScrollBar();
    // The bar counts from the oldest line held, the monitor from its own numbering, so the first
    // line is added back.
    top_ = monitor_.FirstLine() + static_cast<uint64_t>(bar->value());
    // Scrolling back to the end resumes following; any other position stops it.
    following_ = bar->value() == bar->maximum();
    viewport()->update();
}

void HexDumpView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The number of visible lines may have changed, and with it the range and the top line.
    Sync();
}

void HexDumpView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    const QFontMetrics fm(viewport()->font());
    const uint64_t end = monitor_.EndLine();
    int y = kMargin + fm.ascent();
    for (uint64_t line = std::max(top_, monitor_.FirstLine()); line < end && y < viewport()->height();
         ++line, y += lineHeight_) {
        const TapDirection way = monitor_.LineDirection(line);
        p.setPen(way == TapDirection::Sent       ? kSentColour
                 : way == TapDirection::Received ? kReceivedColour
                                                 : kTelnetColour);
        p.drawText(kMargin, y, QString::fromLatin1(monitor_.LineText(line)));
    }
    // Focused (Tab), the arrows and Page Up/Down scroll it: a frame says so.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
}

void HexDumpView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void HexDumpView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

ByteMonitorWindow::ByteMonitorWindow(Session& session) : QWidget(nullptr, Qt::Window), session_(session) {
    setObjectName("ByteMonitorWindow");
    setWindowTitle("Vexilon64 byte monitor");
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* caption, const char* name, const QKeySequence& keys, auto handler) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setShortcut(keys);
        b->setToolTip(keys.toString(QKeySequence::NativeText));
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    pause_ = button("pause", "MonitorPause", QKeySequence("Ctrl+P"), [this] {
        session_.Monitor().Pause(pause_->isChecked());
        RefreshNow();
    });
    pause_->setCheckable(true);
    button("clear", "MonitorClear", QKeySequence("Ctrl+L"), [this] {
        session_.Monitor().Clear();
        RefreshNow();
    });
    button("copy", "MonitorCopy", QKeySequence::Copy, [this] { session_.Monitor().Copy(); });
    button("save\u2026", "MonitorSave", QKeySequence::Save, [this] { session_.Monitor().Save(); });
    buttons->addStretch(1);

    notice_ = new QLabel(this);
    notice_->setObjectName("MonitorNotice");
    view_ = new HexDumpView(session_.Monitor().Dump(), this);
    view_->setAccessibleName("received and sent bytes");
    notice_->setAccessibleName("bytes held");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    layout->addWidget(notice_);
    layout->addWidget(view_, 1);
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &ByteMonitorWindow::RefreshNow);
    RefreshNow();
}

void ByteMonitorWindow::Refresh() {
    // A running timer is left alone: restarting it at each call would put the repaint off for as
    // long as bytes keep coming.
    if (!refreshTimer_.isActive()) refreshTimer_.start();
}

void ByteMonitorWindow::RefreshNow() {
    // This call does the work of a pending timed refresh, so that one is dropped.
    refreshTimer_.stop();
    const ByteMonitor& m = session_.Monitor().Dump();
    // The notice is compared on its own, so a new text shows even when the version stayed the
    // same.
    if (m.Version() == shownVersion_ && notice_->text() == QString::fromStdString(m.Notice())) return;
    shownVersion_ = m.Version();
    notice_->setText(QString::fromStdString(m.Notice()));
    pause_->setChecked(m.Paused());
    view_->Sync();
}

// Right of the terminal when it fits on the screen, else left of it; when
// neither side has room but the screen holds both, the terminal moves over.
void ByteMonitorWindow::PlaceBeside(QWidget& terminal) {
    // Sized first, since the width decides below which side has room.
    resize(minimumSizeHint().width(), terminal.height());
    const QScreen* screen = terminal.screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    QRect frame = terminal.frameGeometry();
    const int w = frameGeometry().width();
    // Example: on a screen 1920 wide, a terminal frame from 500 to 1499 and a monitor 600 wide fit
    // on neither side but fit together. The terminal moves left by 180 to end at 1319, and the
    // monitor takes 1320 to 1919. QRect::right() is the last pixel inside, hence the + 1 terms.
    if (frame.right() + w >= room.right() + 1 && frame.left() - w < room.left() && frame.width() + w <= room.width()) {
        terminal.move(terminal.pos() + QPoint(room.right() + 1 - w - frame.right() - 1, 0));
        frame = terminal.frameGeometry();
    }
    int x = frame.right() + 1;
    if (x + w > room.right() + 1) x = frame.left() - w;
    // With no room on either side the window goes to the right edge, over the terminal if need be,
    // but not past the left edge of the screen.
    if (x < room.left()) x = std::max(room.left(), room.right() + 1 - w);
    move(x, frame.top());
}

void ByteMonitorWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    if (onClosed) onClosed();
}

}  // namespace vx
