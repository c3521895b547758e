#include "screen_font.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace vx {

QFont ResolveScreenFont(const ScreenFontSpec& spec) {
    const int size = std::clamp(spec.size, 1, 200);
    QFont font;
    if (spec.name == "Terminal") {
        font.setFamily("DejaVu Sans Mono");
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 14.0 / 9.0))));
    } else {
        font.setFamily(QString::fromStdString(spec.name));
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 96.0 / 72.0))));
    }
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

}  // namespace vx
