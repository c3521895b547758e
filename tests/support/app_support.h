#pragma once
// What the window tests share: one QApplication on the offscreen platform,
// a private configuration folder, a way to answer a modal box, and the
// menu item of a caption.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace vx::test {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A fresh, empty configuration home for the test, removed afterwards.
class ConfigHome {
public:
    ConfigHome() {
        char pattern[] = "/tmp/vx-app-test.XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~ConfigHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }
    std::string ConfigFile() const { return dir_ + "/Vexilon64/Vexilon64.cfg"; }

private:
    std::string dir_;
};

// Once a modal message box is up, records its text and closes it.
inline void AnswerNextMessageBox(QString& text, int* count = nullptr) {
    QTimer::singleShot(0, [&text, count] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            if (count) ++*count;
            box->accept();
        } else {
            AnswerNextMessageBox(text, count);
        }
    });
}

// The item with this caption in the menu or any of its submenus; null when
// there is none.
inline QAction* FindAction(const QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions()) {
        if (a->text() == caption) return a;
        if (a->menu())
            if (QAction* inner = FindAction(a->menu(), caption)) return inner;
    }
    return nullptr;
}

}  // namespace vx::test
