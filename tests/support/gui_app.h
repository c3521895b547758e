#pragma once
// The renderer tests' one QGuiApplication, on the offscreen platform.
#include <QGuiApplication>
#include <cstdlib>

namespace vx::test {

inline QGuiApplication& GuiApp() {
    static int argc = 1;
    static char name[] = "render_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

}  // namespace vx::test
