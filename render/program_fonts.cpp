#include "program_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace vx {

int AddProgramFonts() {
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    int added = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
        if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0) ++added;
    return added;
}

}  // namespace vx
