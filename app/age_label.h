#pragma once
// AgeLabel: a status field that shows a short caption (the time since the
// last received or sent byte) and changes it ten times a second. It paints
// its own characters from glyphs rendered once, and repaints only the
// characters that changed, where a label would lay out and draw its whole
// text at every change.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

namespace vx {

class AgeLabel final : public QWidget {
    Q_OBJECT
public:
    explicit AgeLabel(const QString& caption, QWidget* parent);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // The field's background colour; empty: the window's.
    void SetBackground(std::optional<QColor> colour);

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Where character i of the caption starts: the caption is centred and
    // every character has the same advance.
    int CharLeft(int i) const;
    const QImage& Glyph(QChar c, QColor background);

    QString caption_;
    std::optional<QColor> background_;
    int advance_ = 0;
    // By character and background colour.
    QHash<quint64, QImage> glyphs_;
};

}  // namespace vx
