/*
 * Paints a crossed-out keyboard on black, the sign last so that it lies on top, then makes a copy
 * in which pure black is transparent. Anything drawn in pure black would therefore vanish from
 * that copy.
 */
#include "focus_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace vx {

namespace {

void DrawKeyboard(QPainter& p) {
    const QColor body(210, 210, 210);
    const QColor key(90, 90, 90);
    const QRectF frame(17, 48, 116, 54);
    p.setPen(QPen(QColor(250, 250, 250), 2));
    p.setBrush(body);
    p.drawRoundedRect(frame, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(key);
    // Three rows of keys and a space bar.
    const int cols[3] = {10, 9, 8};
    for (int row = 0; row < 3; ++row) {
        const double inset = 4 + row * 4;
        // The width left after both insets and the 2-pixel gaps, shared among the keys: in the
        // first row (116 - 8 - 18) / 10 = 9.
        const double w = (frame.width() - 2 * inset - (cols[row] - 1) * 2.0) / cols[row];
        for (int c = 0; c < cols[row]; ++c) {
            const QRectF k(frame.left() + inset + c * (w + 2), frame.top() + 5 + row * 11, w, 9);
            p.drawRoundedRect(k, 1.5, 1.5);
        }
    }
    p.drawRoundedRect(QRectF(frame.left() + 32, frame.top() + 39, frame.width() - 64, 9), 1.5, 1.5);
}

void DrawProhibitionSign(QPainter& p) {
    const QColor red(230, 20, 20);
    const QPointF centre(75, 75);
    const double outer = 68, thickness = 13;
    p.setPen(QPen(red, thickness, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so a radius of 61.5 paints from 55 to 68.
    p.drawEllipse(centre, outer - thickness / 2, outer - thickness / 2);
    // The bar from top left to bottom right, inside the ring.
    const double r = outer - thickness;
    // 0.7071 is the cosine of 45 degrees: the bar ends about 38.9 each way from the centre, on the
    // ring's inner edge.
    const double d = r * 0.7071;
    p.drawLine(QPointF(centre.x() - d, centre.y() - d), QPointF(centre.x() + d, centre.y() + d));
}

}  // namespace

QImage DrawKeyboardInactivePicture() {
    QImage image(kFocusPictureSize, kFocusPictureSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawKeyboard(p);
    DrawProhibitionSign(p);
    return image;
}

QImage KeyboardInactivePicture() {
    QImage image = DrawKeyboardInactivePicture().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Pixels are opaque after the conversion, so the mask leaves alpha out of the comparison.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0) line[x] = 0;
    }
    return image;
}

}  // namespace vx
