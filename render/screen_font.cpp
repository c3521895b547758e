/*
 * Builds the QFont for a face name and size, measures the cell from it, and converts to and from
 * the font a dialog works with. Both directions share the name "Terminal" for the default face and
 * the 14 : 9 ratio between pixels and size, so they must change together.
 */
#include "screen_font.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace vx {

namespace {
constexpr const char* kDefaultFace = "DejaVu Sans Mono";
}

QFont ResolveScreenFont(const ScreenFontSpec& spec) {
    const int size = std::clamp(spec.size, 1, 200);
    QFont font;
    font.setFamily(spec.name == "Terminal" ? QString(kDefaultFace) : QString::fromStdString(spec.name));
    // Size 9 gives exactly 14 pixels; size 12 gives 18.67, rounded to 19.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 14.0 / 9.0))));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QSize MeasureCell(const QFont& font) {
    const QFontMetrics m(font);
    return {m.horizontalAdvance(QLatin1Char('#')), m.height()};
}

bool IsMonospaced(const QFont& font) {
    const QFontMetrics m(font);
    const int cell = m.horizontalAdvance(QLatin1Char('#'));
    // Narrow letters, wide letters, a digit and the blank serve as samples; a single width other
    // than the cell's is enough to answer false.
    for (const char c : {'i', 'l', '.', 'W', 'M', 'm', '0', ' '})
        if (m.horizontalAdvance(QLatin1Char(c)) != cell) return false;
    return true;
}

std::string ProportionalFontMessage(const QFont& font) {
    return "\r      " + QFontInfo(font).family().toStdString() +
           " is a proportional font: its letters differ in width.      \r      The screen needs one width for "
           "every letter: choose a monospaced font.      \r";
}

QFont DialogFont(const ScreenFontSpec& spec) {
    const QFont drawn = ResolveScreenFont(spec);
    const QFontInfo face(drawn);
    QFont font(face.family());
    // The regular style by its own name: without one the dialog picks the
    // face's first style, which need not be the upright one.
    font.setStyleName(face.styleName());
    font.setPointSize(std::clamp(spec.size, 1, 200));
    return font;
}

ScreenFontSpec SpecFromDialogFont(const QFont& chosen) {
    ScreenFontSpec spec;
    spec.name = chosen.family() == kDefaultFace ? "Terminal" : chosen.family().toStdString();
    // pointSize() is -1 for a font set in pixels; its pixel size is then converted back, 14 giving
    // 9.
    spec.size = chosen.pointSize() > 0 ? chosen.pointSize()
                                       : std::max(1, static_cast<int>(std::lround(chosen.pixelSize() * 9.0 / 14.0)));
    return spec;
}

}  // namespace vx
