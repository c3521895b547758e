#include <QGuiApplication>

#include "replay.h"

int main(int argc, char** argv) {
    // Rendering needs fonts, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    return vx::RunReplay(args);
}
