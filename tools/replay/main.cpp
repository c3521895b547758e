#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <string_view>

#include "build_info.h"
#include "program_fonts.h"
#include "replay.h"

namespace {
// Qt's own start-up chatter (no runtime dir on a headless box) is not the
// replay's business; everything else still reaches standard error.
void FilterQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(vx::kReplayUsage, stdout);
            return 0;
        }
        if (a == "--version" || a == "-V") {
            printf("vexilon64-replay %s\n", VX_VERSION);
            return 0;
        }
    }
    // Rendering needs fonts, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(FilterQtMessages);
    QGuiApplication app(argc, argv);
    vx::AddProgramFonts();
    std::vector<std::string> args(argv + 1, argv + argc);
    return vx::RunReplay(args);
}
