#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "settings/config_file.h"

namespace vx {

MainWindow::MainWindow(Options options) {
    setObjectName("MainWindow");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    // The focus picture shows while the window is inactive, and its tooltip
    // says what it means: tooltips must show in an inactive window too.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(p);

    view_ = new TerminalView(std::move(options), *this, this);
    // The caption is the view's title.
    connect(view_, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) {
            OnActivated();
        } else {
            OnDeactivated();
        }
    });
    BuildPopupMenu();
    StartUp();
}

MainWindow::~MainWindow() = default;

QString MainWindow::DefaultPalettePath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return program.path() + "/" + program.completeBaseName() + ".pal";
}

// ---------------------------------------------------------------- start-up

void MainWindow::StartUp() {
    view_->SetCaption("Vexilon64", "Vexilon64");
    screenFont_ = ScreenFontSpec{};
    configPath_ = ConfigPath();
    LoadConfiguration();
    view_->ApplyStartOptions();
    view_->OpenControlDoor(configExtras_);
    // A stored font too small or too large for the screen would make cells
    // no one can read or a window of gigabytes, a proportional one a text
    // spread out: the default instead.
    if (!ScreenFontFits(screenFont_)) screenFont_ = ScreenFontSpec{};
    view_->SetScreenFont(screenFont_);
    view_->ReadPaletteFile();
    LayoutWindow();
    setWindowOpacity(0.0);
    view_->BeginSession();
}

void MainWindow::LoadConfiguration() {
    ConfigSettings settings;
    std::string reason;
    const ConfigLoad result = LoadConfigFile(configPath_, settings, &reason);
    const bool loaded = result == ConfigLoad::Loaded;
    if (result == ConfigLoad::Rejected) {
        const std::string kept = KeepRejectedConfig(configPath_);
        saveConfigAtExit_ = !kept.empty();
        view_->HostSeam().ShowMessage(ConfigRejectedText(configPath_, kept));
    } else if (result == ConfigLoad::Unreadable) {
        saveConfigAtExit_ = false;
        view_->HostSeam().ShowMessage(ConfigUnreadableText(configPath_, reason));
    }
    configExtras_ = settings.Extras;
    view_->ApplySettings(settings, loaded);
    // What a failed load read before the bad line stays, the font included.
    screenFont_ = ScreenFontSpec{settings.FontName, settings.FontSize};
    zoomChoice_ = ParseZoom(ExtraText(settings, kZoomKey, "1")).value_or(ZoomChoice::X1);
    MarkColourMenus();
}

void MainWindow::OnActivated() {
    if (firstActivation_) {
        firstActivation_ = false;
        view_->Start();
        // Shown, the window knows its frame and its monitor: what fits is
        // known now, and again on another monitor.
        LayoutScreen();
        if (QWindow* w = windowHandle()) connect(w, &QWindow::screenChanged, this, [this] { LayoutScreen(); });
    }
    view_->SetActive(true);
}

void MainWindow::OnDeactivated() { view_->SetActive(false); }

// --------------------------------------------------------------- shut-down

void MainWindow::closeEvent(QCloseEvent* e) {
    if (!destroyed_) ShutDown();
    e->accept();
}

void MainWindow::ShutDown() {
    destroyed_ = true;
    view_->ShutDown([this] {
        if (!saveConfigAtExit_) return;
        ConfigSettings settings = view_->CaptureSettings(screenFont_);
        SetExtra(settings, kZoomKey, ZoomWord(zoomChoice_));
        // Keys this build does not know are kept for the build that wrote them.
        settings.Extras.insert(configExtras_.begin(), configExtras_.end());
        SaveConfig(configPath_, settings, view_->HostSeam());
    });
    FadeOut();
    QThread::msleep(100);
}

void MainWindow::CloseForSignal() {
    BoxesToStandardErrorFromNowOn();
    close();
}

void MainWindow::SetFrameAlpha(int alpha) { setWindowOpacity(alpha / 255.0); }

void MainWindow::FadeOut() {
    view_->StopTimers();
    int alpha = static_cast<int>(windowOpacity() * 255.0 + 0.5);
    while (alpha > 0) {
        alpha = std::max(alpha - 12, 0);
        setWindowOpacity(alpha / 255.0);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() <= 15) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    }
}

void MainWindow::ExitCommand() { close(); }

}  // namespace vx
