#pragma once
// Panel1: the screen area. Holds the text image (Image1), lays the visible
// graphics layer over it (Image2, black transparent), and carries the
// keyboard-inactive picture (Image3) and the cursor block (VTcursor) as
// children on top. Only damaged rows are redrawn, and only when painted.
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>

#include "screen_renderer.h"

namespace vx {

class Terminal;

class ScreenPanel final : public QWidget {
    Q_OBJECT
public:
    ScreenPanel(Terminal& term, QWidget* parent);

    // A new screen font: new cell size, images resized, everything redrawn.
    void SetScreenFont(const QFont& font, int cellWidth, int cellHeight);
    const QFont& ScreenFont() const { return font_; }

    // Whether the engine changed anything that is not on the images yet.
    bool NeedsRepaint() const;
    // Brings the images up to date: damaged text rows, graphics over them.
    void Refresh();
    // What the screen shows now, without the cursor block and the picture.
    QImage ScreenImage();

    QLabel* VTcursor() const { return cursor_; }
    QLabel* Image3() const { return picture_; }

    // Mouse presses, releases and moves over the screen, and whether they
    // were over the cursor block.
    std::function<void(QMouseEvent*, bool onCursorBlock)> onMouse;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override { Mouse(e, false); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, false); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, false); }
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ComposeRows(uint32_t rows);
    void Mouse(QMouseEvent* e, bool onCursorBlock) {
        if (onMouse) onMouse(e, onCursorBlock);
    }

    Terminal& term_;
    QFont font_;
    std::unique_ptr<ScreenRenderer> renderer_;
    QImage text_;      // Image1: the text cells
    QImage composed_;  // text with the graphics layer over it
    uint64_t graphicsVersion_ = ~uint64_t{0};
    bool graphicsShown_ = false;
    QLabel* picture_;
    QLabel* cursor_;
};

}  // namespace vx
