// vexilon64 [PORT[:BAUD[:FORMAT]]]
#include <QApplication>
#include <QProxyStyle>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "command_line.h"
#include "main_window.h"

namespace {

// Buttons of the standard dialogs show no glyphs.
class NoButtonGlyphsStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vexilon64");
    QApplication::setStyle(new NoButtonGlyphsStyle);

    std::vector<std::string> args;
    const QStringList qargs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qargs.size(); ++i) args.push_back(qargs[i].toStdString());
    std::string error;
    const auto cl = vx::ParseCommandLine(args, error);
    if (!cl) {
        std::cerr << "vexilon64: " << error << "\n" << vx::kUsageText;
        return 2;
    }
    if (cl->help) {
        std::cout << vx::kUsageText;
        return 0;
    }

    vx::MainWindow::Options options;
    options.connect = cl->connect;
    options.palettePath = vx::MainWindow::DefaultPalettePath();
    // The worker threads run until the process ends, so the window is never
    // destroyed under them.
    auto* form = new vx::MainWindow(std::move(options));
    form->show();
    form->activateWindow();
    const int rc = QApplication::exec();
    std::fflush(nullptr);
    std::_Exit(rc);
}
