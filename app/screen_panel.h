#pragma once
// ScreenPanel: the screen area. Holds the text image, lays the visible
// graphics layer over it (black is transparent), and carries the
// keyboard-inactive picture and the cursor block as
// children on top. Only damaged rows are redrawn, and only when painted.
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "screen_renderer.h"
#include "terminal/screen_reading.h"

namespace vx {

class ScreenFacet;
class FindFacet;

class ScreenPanel final : public QWidget {
    Q_OBJECT
public:
    ScreenPanel(ScreenFacet& screen, QWidget* parent);

    // A new screen font: new cell size, images resized, everything redrawn.
    void SetScreenFont(const QFont& font, int cellWidth, int cellHeight);
    const QFont& ScreenFont() const { return font_; }

    // The find bar whose matches the screen paints while it is open.
    void SetFind(const FindFacet* find) { find_ = find; }

    // Whether the engine changed anything that is not on the images yet.
    bool NeedsRepaint() const;
    // Brings the images up to date (damaged text rows, the graphics over
    // them) and repaints the rows whose pixels changed.
    void UpdateChanged();
    // What the screen shows now, without the cursor block and the picture.
    QImage ScreenImage();

    // The text a screen reader reads: the rows as shown now.
    const ScreenReading& Reading();
    // Where the cursor block stands (1-based), or col 0 where it is not on
    // the view (the history is shown); readers get it as the caret.
    void SetCaret(int col, int row);
    int CaretOffset() const { return caretOffset_; }
    // One cell's size on the screen as it is drawn.
    QSize CellSize() const { return {width() / TextSurface::kCols, height() / TextSurface::kRows}; }

    QLabel* CursorBlockLabel() const { return cursor_; }
    // The cursor block lit (in its colour) or dark (the screen shows).
    void ShowCursorBlock(bool shown);
    bool CursorBlockShown() const;
    QLabel* FocusPictureLabel() const { return picture_; }

    // Mouse presses, releases and moves over the screen, the cursor block
    // included: the block lets them through.
    std::function<void(QMouseEvent*)> onMouse;

protected:
    // The focus picture lets the mouse through to the screen, so its
    // tooltip is shown from here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override { Mouse(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(e); }

private:
    // Brings the images up to date; returns the rows whose pixels changed.
    uint32_t Refresh();
    // Redraws the damaged rows of the text image, row r showing rowAt(r).
    // A row that shows what another row showed before (the screen
    // scrolled) is copied, not drawn.
    template <typename RowAt>
    uint32_t RenderText(uint32_t damage, RowAt rowAt);
    // The view's rows, no graphics: back in the history (found false), or
    // the find bar's view with its matches painted.
    uint32_t RefreshTextView(bool found);
    void ComposeRows(uint32_t rows);
    // The rows as shown, read; what changed goes to the readers listening.
    ScreenReading::Rows ShownRows() const;
    void UpdateReading();
    void Mouse(QMouseEvent* e) {
        if (onMouse) onMouse(e);
    }

    ScreenFacet& screen_;
    QFont font_;
    std::unique_ptr<ScreenRenderer> renderer_;
    QImage text_;      // the text cells
    QImage previous_;  // the text image before this refresh, for moved rows
    // What each row of the text image shows, to find rows that moved.
    std::array<TextSurface::Row, TextSurface::kRows> rendered_{};
    std::array<uint64_t, TextSurface::kRows> renderedHash_{};
    uint32_t renderedValid_ = 0;
    QImage composed_;  // text with the graphics layer over it
    uint64_t graphicsVersion_ = ~uint64_t{0};
    bool graphicsShown_ = false;
    // How far back in the history the images show, and the history they
    // were drawn from.
    int shownBack_ = 0;
    const FindFacet* find_ = nullptr;
    bool shownFound_ = false;
    uint64_t shownHistory_ = 0;
    const QImage& Shown() const { return graphicsShown_ && shownBack_ == 0 ? composed_ : text_; }
    QLabel* picture_;
    QLabel* cursor_;
    ScreenReading reading_;
    // The reading follows the shown rows only while readers listen.
    bool readingKept_ = false;
    uint64_t readingPushed_ = 0;  // the history's rows when last read
    int caretOffset_ = 0;
};

}  // namespace vx
