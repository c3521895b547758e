#include "qt_platform.h"

#include <QByteArray>
#include <QtGlobal>

namespace vx {

// FreeType draws the glyphs as on Linux (and as the replay tool does), so
// the screen has the same pixels on both systems.
void PrepareQtPlatform() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
}

}  // namespace vx
