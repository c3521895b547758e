// vexilon64 [OPTION]... [PORT[:BAUD[:FORMAT]]]
#include <QApplication>
#include <QProxyStyle>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "answer_output.h"
#include "command_line.h"
#include "control/control_client.h"
#include "exit_signals.h"
#include "main_window.h"
#include "program_fonts.h"
#include "version.h"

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

// Answers --help, --version and bad arguments; nothing when the window is to start.
std::optional<int> AnswerWithoutWindow(const std::optional<vx::CommandLine>& cl, const std::string& error) {
    if (!cl) {
        vx::ShowAnswer("vexilon64: " + error + "\n" + vx::kUsageText, true);
        return 2;
    }
    if (cl->help) {
        vx::ShowAnswer(std::string(vx::kUsageText) + "\n" + vx::kControlUsage, false);
        return 0;
    }
    if (cl->version) {
        vx::ShowAnswer(std::string("vexilon64 ") + vx::kProgramVersion + "\n", false);
        return 0;
    }
    return std::nullopt;
}

// While Qt opens the display, its messages are held: when no display can
// be opened Qt ends the program with a fatal message and an abort, and the
// user is told in one line instead. Once the display is open the held
// messages are written as Qt would have.
QString g_heldMessages;
QtMessageHandler g_qtHandler = nullptr;

void HoldWhileOpeningDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        g_heldMessages += qFormatLogMessage(type, context, message) + QLatin1Char('\n');
        return;
    }
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    std::string where = "no DISPLAY or WAYLAND_DISPLAY is set";
    if (!display.isEmpty()) where = "DISPLAY \"" + display.toStdString() + "\" could not be opened";
    if (!wayland.isEmpty()) where += ", WAYLAND_DISPLAY \"" + wayland.toStdString() + "\"";
    std::fprintf(stderr, "vexilon64: needs a graphical session (%s); start it on a desktop, or see vexilon64 --help\n",
                 where.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt looks for a display, so they work over ssh and in
    // scripts; Qt's own options (-platform ...) are left for Qt.
    const std::vector<std::string> rawArgs(argv + 1, argv + argc);
    // A command for a running window: a client of its control channel,
    // which needs no display and no Qt.
    if (vx::IsControlCommand(rawArgs))
        return vx::RunControlCommand(rawArgs, vx::AnswerStream(false), vx::AnswerStream(true));
    std::string preError;
    const auto pre = vx::ParseCommandLine(vx::WithoutQtOptions(rawArgs), preError);
    if (const auto rc = AnswerWithoutWindow(pre, preError)) return *rc;

    // Over shared memory the X backing store makes a round trip to the
    // server before every paint, waking two threads for each tick of the
    // age labels; the socket needs none. A value the user set is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
#ifdef _WIN32
    // FreeType draws the glyphs as on Linux (and as the replay tool does),
    // so the screen has the same pixels on both systems.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
    g_qtHandler = qInstallMessageHandler(HoldWhileOpeningDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    if (!g_heldMessages.isEmpty()) std::fputs(g_heldMessages.toLocal8Bit().constData(), stderr);
    vx::AddProgramFonts();
    QApplication::setApplicationName("Vexilon64");
    QGuiApplication::setDesktopFileName("org.vexilon64.Vexilon64");
    QApplication::setStyle(new NoButtonGlyphsStyle);

    std::vector<std::string> args;
    const QStringList qargs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qargs.size(); ++i) args.push_back(qargs[i].toStdString());
    std::string error;
    const auto cl = vx::ParseCommandLine(args, error);
    if (const auto rc = AnswerWithoutWindow(cl, error)) return *rc;

    vx::MainWindow::Options options;
    options.connect = cl->connect;
    options.logFile = cl->logFile;
    options.logTimestamps = cl->logTimestamps;
    options.logRaw = cl->logRaw;
    options.monitor = cl->monitor;
    options.control = !cl->noControl;
    options.enter = cl->enter;
    options.palettePath = vx::MainWindow::DefaultPalettePath();
    // The end-to-end tests lay out a sysfs and device tree of their own.
    if (qEnvironmentVariableIsSet("VEXILON64_SYS_ROOT"))
        options.portRoots.system = qEnvironmentVariable("VEXILON64_SYS_ROOT").toStdString();
    if (qEnvironmentVariableIsSet("VEXILON64_DEV_ROOT"))
        options.portRoots.devices = qEnvironmentVariable("VEXILON64_DEV_ROOT").toStdString();
    // kill, Ctrl+C and logout close the window: the same order as its close
    // box. Caught from before the window is made, so a box at start-up
    // (a bad palette file) does not leave them to their default action.
    vx::MainWindow* form = nullptr;
    bool signalled = false;
    vx::ExitSignals exitSignals([&form, &signalled] {
        signalled = true;
        vx::BoxesToStandardErrorFromNowOn();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        if (form) QTimer::singleShot(0, form, [form] { form->CloseForSignal(); });
    });
    // The worker threads run until the process ends, so the window is never
    // destroyed under them.
    form = new vx::MainWindow(std::move(options));
    form->show();
    form->activateWindow();
    if (signalled) QTimer::singleShot(0, form, [form] { form->CloseForSignal(); });
    const int rc = QApplication::exec();
    std::fflush(nullptr);
    std::_Exit(rc);
}
