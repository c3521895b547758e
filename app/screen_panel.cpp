#include "screen_panel.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstring>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "accessible_text.h"
#include "focus_picture.h"
#include "session/facets.h"
#include "terminal/screen_size.h"
#include "terminal/screen_zoom.h"

namespace vx {

namespace {

constexpr uint32_t kAllRows = (1u << TextSurface::kRows) - 1;

// The cursor block's glyph always has the block's own colour, so only the
// filled background shows: the caption is kept but not drawn, which spares
// laying it out in every frame the block moves in. The blink lights and
// darkens it rather than showing and hiding it: showing or hiding a widget
// asks the X server where the pointer is, a round trip at every phase.
class SolidBlockLabel final : public QLabel {
public:
    using QLabel::QLabel;
    bool Lit() const { return lit_; }
    void SetLit(bool lit) {
        if (lit == lit_) return;
        lit_ = lit;
        update();
    }

protected:
    // Dark, it paints nothing and the screen beneath shows.
    void paintEvent(QPaintEvent*) override {
        if (lit_) QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    bool lit_ = true;
};

}  // namespace

ScreenPanel::ScreenPanel(ScreenFacet& screen, QWidget* parent)
    : QWidget(parent), screen_(screen), picture_(new QLabel(this)), cursor_(new SolidBlockLabel(this)) {
    InstallAccessibleText();
    setObjectName("Screen");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    picture_->setObjectName("FocusPicture");
    picture_->setPixmap(QPixmap::fromImage(KeyboardInactivePicture()));
    picture_->setFixedSize(kFocusPictureSize, kFocusPictureSize);
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_->setToolTip(kFocusPictureHint);
    picture_->hide();

    // A solid block: glyph and background in the same colour. The mouse
    // goes through it to the screen: a press on the block would otherwise
    // send the release to the block, which the blink may hide meanwhile,
    // and the release would be lost.
    cursor_->setObjectName("CursorBlock");
    cursor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cursor_->setText("_");
    cursor_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cursor_->setContentsMargins(0, 0, 0, 0);
    cursor_->raise();
}

void ScreenPanel::ShowCursorBlock(bool shown) { static_cast<SolidBlockLabel*>(cursor_)->SetLit(shown); }

bool ScreenPanel::CursorBlockShown() const { return static_cast<const SolidBlockLabel*>(cursor_)->Lit(); }

void ScreenPanel::SetScreenFont(const QFont& font, int cellWidth, int cellHeight) {
    font_ = font;
    renderer_ = std::make_unique<ScreenRenderer>(font, cellWidth, cellHeight);
    text_ = QImage(kCols * cellWidth, kRows * cellHeight, QImage::Format_RGB32);
    text_.fill(Qt::black);
    composed_ = text_;
    renderedValid_ = 0;
    graphicsVersion_ = ~uint64_t{0};
    cursor_->setFont(font);
    SizeToZoom();
    screen_.DamageAll();
    update();
}

void ScreenPanel::SetZoom(int factor) {
    factor = std::clamp(factor, 1, kMaxZoom);
    if (factor == zoom_) return;
    zoom_ = factor;
    SizeToZoom();
    if (zoom_ > 1 && renderer_) ZoomRows(kAllRows);
    update();
}

void ScreenPanel::SizeToZoom() {
    setFixedSize(text_.size() * zoom_);
    if (renderer_) cursor_->setFixedSize(renderer_->CellWidth() * zoom_, renderer_->CellHeight() * zoom_);
    const QImage picture = KeyboardInactivePicture();
    picture_->setPixmap(QPixmap::fromImage(zoom_ == 1 ? picture : picture.scaled(picture.size() * zoom_)));
    picture_->setFixedSize(kFocusPictureSize * zoom_, kFocusPictureSize * zoom_);
    if (zoom_ > 1) {
        if (zoomed_.size() != text_.size() * zoom_) {
            zoomed_ = QImage(text_.size() * zoom_, QImage::Format_RGB32);
            zoomed_.fill(Qt::black);
        }
    } else {
        zoomed_ = QImage();
    }
}

QPoint ScreenPanel::ScreenPixelAt(const QPoint& panelPos) const {
    return {Unzoom(panelPos.x(), zoom_), Unzoom(panelPos.y(), zoom_)};
}

void ScreenPanel::ZoomRows(uint32_t rows) {
    const QImage& shown = Shown();
    if (zoomed_.size() != shown.size() * zoom_) {
        zoomed_ = QImage(shown.size() * zoom_, QImage::Format_RGB32);
        rows = kAllRows;
    }
    const int ch = renderer_->CellHeight();
    const ptrdiff_t srcStride = shown.bytesPerLine() / 4, dstStride = zoomed_.bytesPerLine() / 4;
    for (int r = 0; r < TextSurface::kRows; ++r) {
        if (!(rows & (1u << r))) continue;
        const auto* src = reinterpret_cast<const uint32_t*>(shown.constScanLine(r * ch));
        auto* dst = reinterpret_cast<uint32_t*>(zoomed_.scanLine(r * ch * zoom_));
        ScalePixels(src, srcStride, shown.width(), ch, dst, dstStride, zoom_);
    }
}

bool ScreenPanel::NeedsRepaint() const {
    const History& h = screen_.HistoryView();
    if ((find_ && find_->Highlighting()) != shownFound_) return true;
    if (shownFound_) return screen_.Damage() != 0 || h.ViewBack() != shownBack_ || h.Version() != shownHistory_;
    if (h.ViewBack() != shownBack_) return true;
    // While the view is back, graphics are not shown.
    if (shownBack_ != 0) return screen_.Damage() != 0 || h.Version() != shownHistory_;
    return screen_.Damage() != 0 || screen_.Graphics().Version() != graphicsVersion_;
}

namespace {

uint64_t RowHash(const TextSurface::Row& row) {
    uint64_t h = 1469598103934665603ull;
    for (const SurfaceCell& c : row) {
        const uint64_t v = c.glyph | (uint64_t{c.style} << 8) | (uint64_t{c.fg} << 16) | (uint64_t{c.bg} << 40);
        h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

}  // namespace

void ScreenPanel::UpdateChanged() {
    const uint32_t rows = Refresh();
    if (rows == 0) return;
    UpdateReading();
    if (rows == kAllRows) {
        update();
        return;
    }
    const int ch = renderer_->CellHeight() * zoom_;
    QRegion region;
    for (int r = 0; r < TextSurface::kRows; ++r)
        if (rows & (1u << r)) region += QRect(0, r * ch, width(), ch);
    update(region);
}

uint32_t ScreenPanel::Refresh() {
    const uint32_t rows = RefreshImages();
    if (zoom_ > 1 && rows) ZoomRows(rows);
    return rows;
}

uint32_t ScreenPanel::RefreshImages() {
    if (!renderer_) return 0;
    if (find_ && find_->Highlighting()) return RefreshTextView(true);
    if (shownFound_) {
        // The matches go: every row is compared with what they left.
        shownFound_ = false;
        shownBack_ = -1;
    }
    if (screen_.HistoryView().ViewScrolledBack()) return RefreshTextView(false);
    if (shownBack_ != 0) {
        // Back on the live screen: every row is compared with what the view
        // left on the image, and the graphics come back over them.
        shownBack_ = 0;
        screen_.DamageAll();
        graphicsVersion_ = ~uint64_t{0};
    }
    const uint32_t damage = screen_.TakeDamage();
    const TextSurface& surface = screen_.Surface();
    uint32_t changed =
        damage ? RenderText(damage, [&](int r) -> const TextSurface::Row& { return surface.RowAt(r); }) : 0;
    const GraphicsLayer& g = screen_.Graphics();
    const bool graphicsChanged = g.Version() != graphicsVersion_;
    graphicsVersion_ = g.Version();
    if (graphicsChanged) {
        // Shown, hidden or drawn on: every row may look different.
        graphicsShown_ = g.Visible;
        if (graphicsShown_) ComposeRows(kAllRows);
        return kAllRows;
    }
    if (graphicsShown_ && changed) ComposeRows(changed);
    return changed;
}

// The view's rows without graphics: back in the history, or with the find
// bar's matches painted over them.
uint32_t ScreenPanel::RefreshTextView(bool found) {
    const History& h = screen_.HistoryView();
    // The live rows below the history's may have changed; damage is taken
    // here so that the way back redraws from what the image shows.
    screen_.TakeDamage();
    shownFound_ = found;
    shownBack_ = h.ViewBack();
    shownHistory_ = h.Version();
    std::array<TextSurface::Row, TextSurface::kRows> view;
    for (int r = 0; r < TextSurface::kRows; ++r) {
        TextSurface::Row& row = view[static_cast<size_t>(r)];
        if (found) {
            find_->ViewRow(r, row);
        } else {
            h.ViewRow(screen_.Surface(), r, row);
        }
    }
    const uint32_t changed =
        RenderText(kAllRows, [&](int r) -> const TextSurface::Row& { return view[static_cast<size_t>(r)]; });
    // The graphics layer was shown over the rows: all of them change.
    if (graphicsShown_) {
        graphicsShown_ = false;
        return kAllRows;
    }
    return changed;
}

template <typename RowAt>
uint32_t ScreenPanel::RenderText(uint32_t damage, RowAt rowAt) {
    std::array<int, TextSurface::kRows> source{};
    std::array<uint64_t, TextSurface::kRows> hash{};
    uint32_t changed = 0;
    bool moved = false;
    auto shows = [&](int slot, int r) {
        return (renderedValid_ & (1u << slot)) && renderedHash_[slot] == hash[r] && rendered_[slot] == rowAt(r);
    };
    for (int r = 0; r < TextSurface::kRows; ++r) {
        if (!(damage & (1u << r))) continue;
        hash[r] = RowHash(rowAt(r));
        if (shows(r, r)) continue;
        changed |= 1u << r;
        source[r] = -1;
        // Nearest rows first: a scroll moves rows by a few places.
        for (int d = 1; d < TextSurface::kRows && source[r] < 0; ++d) {
            for (const int s : {r + d, r - d}) {
                if (s >= 0 && s < TextSurface::kRows && shows(s, r)) {
                    source[r] = s;
                    moved = true;
                    break;
                }
            }
        }
    }
    if (moved) {
        if (previous_.size() != text_.size()) previous_ = QImage(text_.size(), QImage::Format_RGB32);
        std::memcpy(previous_.bits(), text_.constBits(), static_cast<size_t>(text_.sizeInBytes()));
    }
    const int ch = renderer_->CellHeight();
    const size_t rowBytes = static_cast<size_t>(text_.bytesPerLine()) * static_cast<size_t>(ch);
    for (int r = 0; r < TextSurface::kRows; ++r) {
        if (!(changed & (1u << r))) continue;
        if (source[r] >= 0) {
            std::memcpy(text_.scanLine(r * ch), previous_.constScanLine(source[r] * ch), rowBytes);
        } else {
            renderer_->RenderRow(rowAt(r), r, text_);
        }
        rendered_[static_cast<size_t>(r)] = rowAt(r);
        renderedHash_[static_cast<size_t>(r)] = hash[r];
        renderedValid_ |= 1u << r;
    }
    return changed;
}

void ScreenPanel::ComposeRows(uint32_t rows) {
    if (composed_.size() != text_.size()) composed_ = QImage(text_.size(), QImage::Format_RGB32);
    const int ch = renderer_->CellHeight();
    const size_t rowBytes = static_cast<size_t>(text_.bytesPerLine());
    for (int r = 0; r < TextSurface::kRows; ++r) {
        if (!(rows & (1u << r))) continue;
        for (int y = r * ch; y < (r + 1) * ch; ++y)
            std::memcpy(composed_.scanLine(y), text_.constScanLine(y), rowBytes);
        ScreenRenderer::OverlayGraphics(screen_.Graphics(), composed_, QRect(0, r * ch, text_.width(), ch));
    }
}

ScreenReading::Rows ScreenPanel::ShownRows() const {
    ScreenReading::Rows rows;
    for (int r = 0; r < TextSurface::kRows; ++r)
        rows[static_cast<size_t>(r)] = (renderedValid_ & (1u << r))
                                           ? ScreenReading::ReadRow(rendered_[static_cast<size_t>(r)])
                                           : ScreenReading::BlankRow();
    return rows;
}

const ScreenReading& ScreenPanel::Reading() {
    if (!readingKept_) {
        reading_.Reset(ShownRows());
        readingPushed_ = screen_.HistoryView().Pushed();
        readingKept_ = QAccessible::isActive();
    }
    return reading_;
}

void ScreenPanel::UpdateReading() {
    if (!QAccessible::isActive()) {
        readingKept_ = false;
        return;
    }
    if (!readingKept_) {
        Reading();
        return;
    }
    // Lines that scrolled through the live screen between two pictures are
    // told too; a reader could not have heard them otherwise.
    constexpr size_t kMostLinesTold = 240;
    const History& h = screen_.HistoryView();
    const bool live = shownBack_ == 0 && !shownFound_;
    const auto scrolledOff =
        live ? RowsScrolledOffSince(h, readingPushed_, kMostLinesTold) : std::vector<ScreenReading::RowText>{};
    readingPushed_ = h.Pushed();
    for (const ScreenReading::Change& c : reading_.Update(ShownRows(), scrolledOff)) {
        const QString text = QString::fromStdU16String(c.text);
        if (c.insert) {
            QAccessibleTextInsertEvent e(this, c.position, text);
            QAccessible::updateAccessibility(&e);
        } else {
            QAccessibleTextRemoveEvent e(this, c.position, text);
            QAccessible::updateAccessibility(&e);
        }
    }
}

void ScreenPanel::SetCaret(int col, int row) {
    const int offset = col > 0 ? ScreenReading::Offset(row - 1, col - 1) : 0;
    if (offset == caretOffset_) return;
    caretOffset_ = offset;
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent e(this, offset);
    QAccessible::updateAccessibility(&e);
}

QImage ScreenPanel::ScreenImage() {
    Refresh();
    return Shown();
}

// The images are brought up to date by the tick (UpdateChanged); a paint
// only shows them. The paint's region is not a rectangle when rows apart
// changed or the cursor block lies over it, and Qt copies an image into
// such a region span by span on its thread pool; clipped to one rectangle
// at a time it is a plain block copy.
bool ScreenPanel::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QWidget::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    if (!picture_->isHidden() && picture_->geometry().contains(help->pos())) {
        QToolTip::showText(help->globalPos(), picture_->toolTip(), this, picture_->geometry());
    } else {
        QToolTip::hideText();
        e->ignore();
    }
    return true;
}

void ScreenPanel::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage& image = zoom_ > 1 ? zoomed_ : Shown();
    for (const QRect& r : e->region()) {
        p.setClipRect(r);
        p.drawImage(r.topLeft(), image, r);
    }
}

}  // namespace vx
