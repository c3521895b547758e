/*
 * Lays a caption out as a centred row of equally wide cells and paints the cells that need it.
 * SetCaption compares old and new text and asks for an update, paintEvent then copies one image
 * per cell from Glyph, and both place the cells with CharLeft, so they must agree on it. Font,
 * text colour and advance_ are baked into the cached images, which is why changeEvent drops them.
 */
#include "age_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace vx {

AgeLabel::AgeLabel(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    // Every pixel is painted here: the window under it need not be.
    setAttribute(Qt::WA_OpaquePaintEvent);
    advance_ = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
}

int AgeLabel::CharLeft(int i) const {
    return (width() - advance_ * static_cast<int>(caption_.size())) / 2 + i * advance_;
}

void AgeLabel::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    // Another length shifts the centred row, so the whole widget is repainted.
    if (caption.size() != caption_.size()) {
        caption_ = caption;
        update();
        return;
    }
    // Grows to the bounding box of the changed cells; unchanged cells between two changed ones are
    // repainted too.
    QRect changed;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != caption_[i]) changed |= QRect(CharLeft(static_cast<int>(i)), 0, advance_, height());
    }
    caption_ = caption;
    update(changed);
}

void AgeLabel::SetBackground(std::optional<QColor> colour) {
    if (colour == background_) return;
    background_ = colour;
    update();
}

void AgeLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) {
        glyphs_.clear();
        advance_ = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
        update();
    }
    QWidget::changeEvent(e);
}

const QImage& AgeLabel::Glyph(QChar c, QColor background) {
    // The character fills the low 16 bits and the colour sits above them, so two pairs cannot
    // share a key.
    const quint64 key = c.unicode() | (quint64{background.rgb()} << 16);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return *it;
    // Opaque, on the background it is shown on: drawing it is a copy.
    const QFontMetrics metrics(font());
    QImage glyph(advance_, height(), QImage::Format_RGB32);
    glyph.fill(background);
    QPainter p(&glyph);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(0, (height() - metrics.height()) / 2 + metrics.ascent(), QString(c));
    p.end();
    // Stall colours come and go; a handful of them is all there is.
    if (glyphs_.size() > 256) glyphs_.clear();
    // The reference points into the cache, so use it before the next call, which may clear or
    // rehash it.
    return *glyphs_.insert(key, glyph);
}

void AgeLabel::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect dirty = e->rect();
    const QColor background = background_.value_or(palette().color(QPalette::Window));
    const int left = CharLeft(0), right = CharLeft(static_cast<int>(caption_.size()));
    // The glyphs cover their own cells, so a fill is needed only when the dirty area reaches past
    // the text.
    if (dirty.left() < left || dirty.right() >= right) p.fillRect(dirty, background);
    for (qsizetype i = 0; i < caption_.size(); ++i) {
        const int x = CharLeft(static_cast<int>(i));
        if (x + advance_ <= dirty.left() || x > dirty.right()) continue;
        p.drawImage(x, 0, Glyph(caption_[i], background));
    }
}

}  // namespace vx
