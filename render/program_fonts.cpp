#include "program_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace vx {

int AddProgramFonts() {
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    if (!dir.exists()) return 0;
    // Qt's own FreeType font list (the replay's offscreen drawing on
    // Windows) is read from this folder instead of one of the build
    // machine's, which it would look in and warn about.
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR")) qputenv("QT_QPA_FONTDIR", dir.absolutePath().toLocal8Bit());
    int added = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
        if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0) ++added;
    return added;
}

}  // namespace vx
