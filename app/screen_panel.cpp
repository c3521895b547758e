#include "screen_panel.h"

#include <QMouseEvent>
#include <cstring>
#include <QPainter>
#include <QWheelEvent>

#include "focus_picture.h"
#include "terminal/terminal.h"

namespace vx {

ScreenPanel::ScreenPanel(Terminal& term, QWidget* parent)
    : QWidget(parent), term_(term), picture_(new QLabel(this)), cursor_(new QLabel(this)) {
    setObjectName("Panel1");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    picture_->setObjectName("Image3");
    picture_->setPixmap(QPixmap::fromImage(KeyboardInactivePicture()));
    picture_->setFixedSize(kFocusPictureSize, kFocusPictureSize);
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_->hide();

    // A solid block: glyph and background in the same colour. Its mouse
    // events are the screen's, at the cursor's cell.
    cursor_->setObjectName("VTcursor");
    cursor_->setMouseTracking(true);
    cursor_->installEventFilter(this);
    cursor_->setText("_");
    cursor_->setAutoFillBackground(true);
    cursor_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cursor_->setContentsMargins(0, 0, 0, 0);
    cursor_->raise();
}

void ScreenPanel::SetScreenFont(const QFont& font, int cellWidth, int cellHeight) {
    font_ = font;
    renderer_ = std::make_unique<ScreenRenderer>(font, cellWidth, cellHeight);
    text_ = QImage(80 * cellWidth, 24 * cellHeight, QImage::Format_RGB32);
    text_.fill(Qt::black);
    composed_ = text_;
    graphicsVersion_ = ~uint64_t{0};
    setFixedSize(text_.size());
    cursor_->setFont(font);
    cursor_->setFixedSize(cellWidth, cellHeight);
    term_.surface.DamageAll();
    update();
}

bool ScreenPanel::NeedsRepaint() const {
    return term_.surface.Damage() != 0 || term_.graphics.Version() != graphicsVersion_;
}

void ScreenPanel::Refresh() {
    if (!renderer_) return;
    const uint32_t damage = term_.surface.TakeDamage();
    if (damage) renderer_->RenderRows(term_.surface, damage, text_);
    const GraphicsLayer& g = term_.graphics;
    const bool graphicsChanged = g.Version() != graphicsVersion_;
    graphicsVersion_ = g.Version();
    graphicsShown_ = g.Visible;
    if (!graphicsShown_) return;
    if (graphicsChanged) {
        ComposeRows((1u << TextSurface::kRows) - 1);
    } else if (damage) {
        ComposeRows(damage);
    }
}

void ScreenPanel::ComposeRows(uint32_t rows) {
    if (composed_.size() != text_.size()) composed_ = QImage(text_.size(), QImage::Format_RGB32);
    const int ch = renderer_->CellHeight();
    const size_t rowBytes = static_cast<size_t>(text_.bytesPerLine());
    for (int r = 0; r < TextSurface::kRows; ++r) {
        if (!(rows & (1u << r))) continue;
        for (int y = r * ch; y < (r + 1) * ch; ++y)
            std::memcpy(composed_.scanLine(y), text_.constScanLine(y), rowBytes);
        ScreenRenderer::OverlayGraphics(term_.graphics, composed_, QRect(0, r * ch, text_.width(), ch));
    }
}

QImage ScreenPanel::ScreenImage() {
    Refresh();
    return graphicsShown_ ? composed_ : text_;
}

void ScreenPanel::paintEvent(QPaintEvent* e) {
    Refresh();
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect r = e->rect();
    p.drawImage(r, graphicsShown_ ? composed_ : text_, r);
}

bool ScreenPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == cursor_ && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                               e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::MouseMove)) {
        Mouse(static_cast<QMouseEvent*>(e), true);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace vx
