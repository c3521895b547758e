#include "main_window.h"

#include "accessible_text.h"

#include "byte_monitor_window.h"
#include "find_bar.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "age_label.h"
#include "bell.h"
#include "caps_lock.h"
#include "connect_dialog.h"
#include "control_door.h"
#include "graphics/palette_file.h"
#include "key_mapping.h"
#include "serial/connect_flow.h"
#include "serial/network_address.h"
#include "serial/deferred_errors.h"
#include "screen_panel.h"
#include "settings/config_file.h"
#include "start_hint.h"
#include "note_fit.h"

namespace vx {

namespace {

// The configuration's extra line with the file choosers' folder.
const std::string kLastFolderKey = "last-folder";
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);

// While the screen keeps changing it is redrawn at most every 30 ms, and the
// window painted no more often; the first change after a quiet spell shows
// at once.
constexpr Millis kScreenRefreshMs = 30;

}  // namespace

MainWindow::MainWindow(Options options) : options_(std::move(options)), host_(this), session_(clock_, host_, ports_) {
    setObjectName("MainWindow");
    session_.SetWindow(this);
    host_.SetStartFolder(QDir::homePath());
    session_.Ports().SetRoots(options_.portRoots);
    host_.SetConnectionChooser([this](Connection& choice) {
        ConnectDialogSeams seams;
        // A network port is listed among the recent ones, never as a device
        // that is not present.
        std::vector<std::string> recent = session_.Link().Status().RecentNetworkPorts;
        const bool network = HasScheme(choice.port);
        if (network) RememberNetworkPort(recent, choice.port);
        const PortEntry last{network ? std::string() : choice.port, "last used"};
        seams.listPorts = [last, recent, roots = options_.portRoots] {
            return WithNetworkPorts(ListDialogPorts(last, roots), recent);
        };
        const bool ok = RunConnectDialog(choice, DialogOpen, std::move(seams));
        ReturnKeysTo(this);
        return ok;
    });

    receiveTimer.setInterval(TickFacet::kReceiveTickMs);
    receiveTimer.setSingleShot(true);
    // The tick is set for the moment the next age tenth or blink phase is
    // due; a coarse timer fires up to 5 % early and the early tick, finding
    // nothing changed, asks for another a few milliseconds later.
    receiveTimer.setTimerType(Qt::PreciseTimer);
    transferTimer.setInterval(300);
    errorTimer.setInterval(300);
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &MainWindow::RefreshScreen);
    connect(&receiveTimer, &QTimer::timeout, this, &MainWindow::ReceiveTick);
    connect(&transferTimer, &QTimer::timeout, this, &MainWindow::TransferTick);
    connect(&errorTimer, &QTimer::timeout, this, &MainWindow::ErrorTick);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) {
            OnActivated();
        } else if (appActive_) {
            OnDeactivated();
        }
    });
    // Idle from going to sleep until waking up: ticks come hundreds of
    // milliseconds apart when nothing counts, and a thread that slept all
    // that while was not under load.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainWindow::OnIdle);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &MainWindow::OnIdle);
    }
    qApp->installEventFilter(this);

    BuildWidgets();
    BuildPopupMenu();
    screen_->onMouse = [this](QMouseEvent* e) {
        MouseEvent(e);
        SyncTimers();
    };
    StartUp();
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

QString MainWindow::DefaultPalettePath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return program.path() + "/" + program.completeBaseName() + ".pal";
}

// ---------------------------------------------------------------- start-up

void MainWindow::StartUp() {
    SetCaption("Vexilon64", "Vexilon64");
    screenFont_ = ScreenFontSpec{};
    configPath_ = ConfigPath();
    LoadConfiguration();
    ApplyStartOptions();
    if (options_.startThreads && options_.control) OpenControlDoor();
    // A stored font too small or too large for the screen would make cells
    // no one can read or a window of gigabytes, a proportional one a text
    // spread out: the default instead.
    if (!ScreenFontFits(screenFont_)) screenFont_ = ScreenFontSpec{};
    MeasureCell();
    ReadPaletteFile();
    LayoutWindow();
    session_.Screen().ClearAtStart();
    setWindowOpacity(0.0);
    if (options_.startThreads) {
        // The I/O thread posts to the application object, which outlives
        // the window; the guard, made here on the GUI thread, tells whether
        // the window is still there when the call runs.
        const QPointer<MainWindow> guard(this);
        session_.StartThreads(BellRinger(this, session_.Status().BellVolume()), [guard] {
            QMetaObject::invokeMethod(
                qApp,
                [guard] {
                    if (guard) guard->BytesArrived();
                },
                Qt::QueuedConnection);
        });
    }
}

void MainWindow::LoadConfiguration() {
    ConfigSettings settings;
    std::string reason;
    const ConfigLoad result = LoadConfigFile(configPath_, settings, &reason);
    const bool loaded = result == ConfigLoad::Loaded;
    if (result == ConfigLoad::Rejected) {
        const std::string kept = KeepRejectedConfig(configPath_);
        saveConfigAtExit_ = !kept.empty();
        host_.ShowMessage(ConfigRejectedText(configPath_, kept));
    } else if (result == ConfigLoad::Unreadable) {
        saveConfigAtExit_ = false;
        host_.ShowMessage(ConfigUnreadableText(configPath_, reason));
    }
    configExtras_ = settings.Extras;
    session_.ApplySettings(settings, loaded);
    // The file choosers open where the last one was used, or at home.
    const QString folder = QString::fromStdString(ExtraText(settings, kLastFolderKey, ""));
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) host_.SetStartFolder(folder);
    // What a failed load read before the bad line stays, the font included.
    screenFont_ = ScreenFontSpec{settings.FontName, settings.FontSize};
    zoomChoice_ = ParseZoom(ExtraText(settings, kZoomKey, "1")).value_or(ZoomChoice::X1);
    MarkColourMenus();
}

void MainWindow::OpenControlDoor() {
    door_ = std::make_unique<ControlDoor>(session_, clock_, this);
    const auto extra = [this](std::string_view key, std::string_view fallback) {
        const auto it = configExtras_.find(std::string(key));
        return it == configExtras_.end() ? std::string(fallback) : it->second;
    };
    door_->Server().SetPatterns(
        {extra(kPromptPatternKey, kDefaultPromptPattern), extra(kErrorPatternKey, kDefaultErrorPattern)});
    door_->Server().SetPicture([this] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        screen_->grab().save(&buffer, "PNG");
        return png.toStdString();
    });
    if (door_->Address().empty()) std::fprintf(stderr, "vexilon64: no control channel: %s\n", door_->Problem().c_str());
}

void MainWindow::ApplyStartOptions() {
    if (options_.logTimestamps) session_.Log().SetTimestamps(true);
    if (options_.logRaw) session_.Log().SetRaw(true);
    if (options_.logFile) session_.Log().ToPath(*options_.logFile);
    if (options_.enter) session_.Link().SetEnterKey(*options_.enter);
}

void MainWindow::ReadPaletteFile() {
    const QString& path = options_.palettePath;
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    if (!session_.Screen().LoadPaletteFile(path.toStdString())) host_.ShowMessage(kPaletteFileError);
}

void MainWindow::OnActivated() {
    if (firstActivation_) {
        firstActivation_ = false;
        volumePanel_->hide();
        selectView_->lower();
        // Told what to connect to, the window needs no hint.
        startHintDone_ = options_.connect.has_value();
        session_.StampAll();
        receiveTimer.start();
        SyncTimers();
        if (options_.monitor) ShowByteMonitor(true);
        // Shown, the window knows its frame and its monitor: what fits is
        // known now, and again on another monitor.
        LayoutScreen();
        if (QWindow* w = windowHandle()) connect(w, &QWindow::screenChanged, this, [this] { LayoutScreen(); });
        if (options_.connect) {
            // As the quick reconnect: the given connection, no dialog.
            const Connection request = *options_.connect;
            QTimer::singleShot(0, this, [this, request] { session_.Link().ConnectTo(request); });
        }
    }
    appActive_ = true;
    ReadKeyboardState();
}

void MainWindow::OnDeactivated() { appActive_ = false; }

void MainWindow::OnIdle() { session_.Ticks().MarkIdle(); }

// --------------------------------------------------------------- shut-down

void MainWindow::closeEvent(QCloseEvent* e) {
    if (!destroyed_) ShutDown();
    e->accept();
}

void MainWindow::ShutDown() {
    destroyed_ = true;
    // A window of its own: it would keep the program running.
    if (monitorWindow_) monitorWindow_->hide();
    session_.ShutDown([this] {
        if (!saveConfigAtExit_) return;
        ConfigSettings settings = session_.CaptureSettings(screenFont_.name, screenFont_.size);
        SetExtra(settings, kLastFolderKey, host_.StartFolder().toStdString());
        SetExtra(settings, kZoomKey, ZoomWord(zoomChoice_));
        if (door_) {
            // Written out so the user finds them to change.
            SetExtra(settings, std::string(kPromptPatternKey), door_->Server().CurrentPatterns().prompt);
            SetExtra(settings, std::string(kErrorPatternKey), door_->Server().CurrentPatterns().error);
        }
        // Keys this build does not know are kept for the build that wrote them.
        settings.Extras.insert(configExtras_.begin(), configExtras_.end());
        SaveConfig(configPath_, settings, host_);
    });
    FadeOut();
    QThread::msleep(100);
}

void MainWindow::CloseForSignal() {
    BoxesToStandardErrorFromNowOn();
    close();
}

void MainWindow::FadeOut() {
    // The timers would go on drawing and fading in meanwhile.
    receiveTimer.stop();
    transferTimer.stop();
    errorTimer.stop();
    refreshTimer_.stop();
    ReleaseFrames();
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

// ------------------------------------------------------------------ timers

void MainWindow::ReceiveTick() {
    session_.Ticks().Receive();
    RefreshScreen();
    RefreshMonitor();
    if (!destroyed_) receiveTimer.start(session_.Ticks().ReceiveDelay());
    SyncTimers();
}

void MainWindow::BytesArrived() {
    if (destroyed_ || firstActivation_) return;
    session_.Ticks().BytesArrived();
    RefreshScreen();
    RefreshMonitor();
    SyncTimers();
}

void MainWindow::RefreshMonitor() {
    if (monitorWindow_ && session_.Monitor().IsOpen()) monitorWindow_->Refresh();
}

void MainWindow::SyncTimers() {
    if (destroyed_ || firstActivation_) return;
    UpdateStartHint();
    // A key, the wheel or a menu command may have moved the history view:
    // it shows now, not at the next tick, which may be 100 ms away.
    if (screen_->NeedsRepaint()) {
        PlaceCursorBlock();
        RefreshScreen();
    }
    // A key or an arrival may have started a countdown, or moved the
    // cursor: the tick then comes sooner than planned.
    const int due = session_.Ticks().ReceiveDelay();
    if (!receiveTimer.isActive() || receiveTimer.remainingTime() > due) receiveTimer.start(due);
    SyncTransferTimerInterval();
    if (session_.Ticks().ErrorPending() && !errorTimer.isActive()) errorTimer.start();
}

void MainWindow::UpdateStartHint() {
    if (startHintDone_) return;
    const TextSurface& surface = session_.Screen().Surface();
    bool blank = true;
    for (int r = 0; r < TextSurface::kRows && blank; ++r)
        blank = surface.GridRow(r).find_first_not_of(' ') == std::string_view::npos;
    if (session_.Link().Online() || !blank || findBar_->isVisible() || selectView_->isVisible()) {
        startHintDone_ = true;
        startHint_->hide();
        return;
    }
    const LinkStatus& link = session_.Link().Status();
    startHint_->ShowOver(screen_->geometry(), StartHintText(link.Last.port, link.Last.baud));
}

void MainWindow::RefreshScreen() {
    const Millis remaining = kScreenRefreshMs - (clock_.Now() - lastScreenRefresh_);
    if (remaining > 0) {
        HoldFrames(remaining);
        return;
    }
    holdFrames_ = false;
    if (!session_.Screen().DrawSuspended() && screen_->NeedsRepaint()) {
        lastScreenRefresh_ = clock_.Now();
        screen_->UpdateChanged();
    }
    ReleaseFrames();
}

void MainWindow::HoldFrames(Millis remaining) {
    holdFrames_ = true;
    if ((screen_->NeedsRepaint() || framePending_) && !refreshTimer_.isActive())
        refreshTimer_.start(static_cast<int>(remaining));
}

void MainWindow::ReleaseFrames() {
    holdFrames_ = false;
    if (!framePending_) return;
    framePending_ = false;
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

// Qt asks for a frame with an update request once anything in the window
// needs painting, and asks no more until that one has been served.
bool MainWindow::event(QEvent* e) {
    if (e->type() == QEvent::UpdateRequest && holdFrames_) {
        framePending_ = true;
        HoldFrames(std::max<Millis>(kScreenRefreshMs - (clock_.Now() - lastScreenRefresh_), 1));
        return true;
    }
    return QWidget::event(e);
}

void MainWindow::TransferTick() {
    session_.Ticks().Transfer();
    SyncTransferTimerInterval();
}

void MainWindow::SyncTransferTimerInterval() {
    if (!session_.Ticks().TransferWanted()) {
        transferTimer.stop();
        return;
    }
    const int interval = session_.Ticks().TransferInterval();
    if (transferTimer.interval() != interval) transferTimer.setInterval(interval);
    if (!transferTimer.isActive() && !firstActivation_ && !destroyed_) transferTimer.start();
}

void MainWindow::ErrorTick() {
    session_.Ticks().Error();
    if (!session_.Ticks().ErrorPending()) errorTimer.stop();
}

// ------------------------------------------------------------- pump hooks

void MainWindow::SetWindowAlpha(int alpha) { setWindowOpacity(alpha / 255.0); }

void MainWindow::ReadKeyboardState() {
    shiftHeld_ = (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    capsLock_ = CapsLockOn().value_or(false);
}

void MainWindow::ReadKeyboardState(const QKeyEvent& e) {
    // Asking the X server costs two round trips: only Shift and Caps Lock
    // themselves change what the event does not tell.
    if (e.key() == Qt::Key_Shift || e.key() == Qt::Key_CapsLock) {
        ReadKeyboardState();
        return;
    }
    shiftHeld_ = (e.modifiers() & Qt::ShiftModifier) != 0;
}

void MainWindow::UpdateCursorColour() {
    const QColor colour = (shiftHeld_ != capsLock_) ? kLime : kRed;
    if (colour == cursorColour_) return;
    cursorColour_ = colour;
    QLabel* c = screen_->CursorBlockLabel();
    QPalette p = c->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, colour);
    c->setPalette(p);
}

// The status line takes the online lamp's colour from the same blink.
void MainWindow::BlinkEvaluated(bool busyPointer, bool /*onlineLampYellow*/) {
    const Qt::CursorShape shape = busyPointer ? Qt::WaitCursor : Qt::ArrowCursor;
    if (screen_->cursor().shape() != shape) screen_->setCursor(shape);
    blinkEvaluated_ = true;
}

void MainWindow::SetCaption(std::string_view caption, std::string_view title) { host_.SetCaption(caption, title); }

void MainWindow::HidePopupPanel() {
    volumePanel_->hide();
    volumePanel_->move(0, 0);
}

void MainWindow::UpdateFocusPicture() {
    QLabel* picture = screen_->FocusPictureLabel();
    if (appActive_ && !DialogOpen) {
        if (!picture->isHidden()) {
            picture->hide();
            picture->move(0, 0);
        }
    } else if (picture->isHidden()) {
        picture->move(screen_->width() - picture->width(), 0);
        picture->show();
        picture->raise();
        screen_->CursorBlockLabel()->raise();
    }
}

void MainWindow::PlaceCursorBlock() {
    const ScreenFacet& view = session_.Screen();
    const CursorBlock& c = view.Cursor();
    QLabel* block = screen_->CursorBlockLabel();
    const int k = screen_->Zoom();
    const QPoint pos((c.col - 1) * view.CellWidth() * k, (c.row - 1) * view.CellHeight() * k);
    if (block->pos() != pos) block->move(pos);
    // The block belongs to the live screen.
    const bool live = !session_.History().ViewScrolledBack();
    const bool visible = c.visible && live;
    screen_->ShowCursorBlock(visible);
    screen_->SetCaret(live ? c.col : 0, c.row);
}

// --------------------------------------------------------------- hot keys

// Qt's backing store always paints off-screen first; the setting has no
// second way to draw here.
void MainWindow::SetDoubleBuffered(bool) {}

void MainWindow::ShowBellVolumePanel(std::string_view gauge) {
    volumeGauge_->setText(BytesToText(gauge));
    volumeGauge_->adjustSize();
    volumePanel_->resize(volumeGauge_->width() + 16, volumeGauge_->height() + 12);
    volumeGauge_->move(8, 6);
    const QRect screen = screen_->geometry();
    volumePanel_->move(screen.x() + (screen.width() - volumePanel_->width()) / 2,
                       screen.y() + (screen.height() - volumePanel_->height()) / 2);
    volumePanel_->show();
    volumePanel_->raise();
}

std::optional<std::string> MainWindow::AskControlString(std::string_view caption, std::string_view prompt) {
    QInputDialog dialog(this);
    dialog.setWindowTitle(BytesToText(caption));
    dialog.setLabelText(BytesToText(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setAccessibleName(BytesToText(caption));
    DialogOpen = true;
    const bool ok = dialog.exec() == QDialog::Accepted;
    DialogOpen = false;
    ReturnKeysTo(this);
    if (!ok) return std::nullopt;
    return TextToBytes(dialog.textValue());
}

// ------------------------------------------------------------ status line

QString MainWindow::StatusText(StatusField f) const {
    QWidget* w = StatusWidget(f);
    if (auto* age = qobject_cast<AgeLabel*>(w)) return age->Caption();
    return static_cast<QLabel*>(w)->text();
}

void MainWindow::ApplyStatusColour(StatusField f, std::optional<Rgb> colour) {
    QWidget* w = StatusWidget(f);
    const std::optional<QColor> background =
        colour ? std::optional<QColor>(QColor::fromRgb(static_cast<QRgb>(*colour))) : std::nullopt;
    if (auto* age = qobject_cast<AgeLabel*>(w)) {
        age->SetBackground(background);
        return;
    }
    w->setAutoFillBackground(background.has_value());
    if (background) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, *background);
        w->setPalette(p);
    }
    w->update();
}

void MainWindow::ShowStatusLabel(StatusField f, const StatusLabel& label) {
    const StatusLabel& shown = statusShown_.Label(f);
    QWidget* w = StatusWidget(f);
    if (label.caption != shown.caption) {
        const QString text = QString::fromUtf8(label.caption.data(), static_cast<qsizetype>(label.caption.size()));
        if (auto* age = qobject_cast<AgeLabel*>(w)) {
            age->SetCaption(text);
        } else {
            static_cast<QLabel*>(w)->setText(text);
        }
    }
    if (label.colour != shown.colour) ApplyStatusColour(f, label.colour);
    if (label.visible != shown.visible) w->setVisible(label.visible);
}

void MainWindow::ShowLinkNote(const StatusLabel& note, const std::string& detail) {
    const StatusLabel& shown = statusShown_.note;
    if (note.caption != shown.caption || detail != statusShown_.noteDetail) {
        const QString text = ShownText(note.caption);
        // The note is as wide as its text needs, up to the window's edge;
        // what still does not fit is shortened where it says least, and
        // the tooltip has it whole.
        const QFontMetrics metrics = linkNote_->fontMetrics();
        const int room = width() - linkNote_->x() - 4;
        const int wanted =
            std::clamp(metrics.horizontalAdvance(text) + 8, linkNoteWidth_, std::max(room, linkNoteWidth_));
        linkNote_->resize(wanted, linkNote_->height());
        const QString before = linkNote_->text();
        linkNote_->setText(FitStatusNote(text, metrics, wanted - 4));
        if (linkNote_->isVisible()) AnnounceStatusText(linkNote_, before, linkNote_->text());
        linkNote_->setToolTip(detail.empty() ? text : text + "\n" + ShownText(detail));
    }
    if (note.colour != shown.colour && note.colour) {
        QPalette p = linkNote_->palette();
        p.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(*note.colour)));
        linkNote_->setPalette(p);
    }
    if (note.visible != shown.visible) {
        linkNote_->setVisible(note.visible);
        if (note.visible) {
            linkNote_->raise();
            AnnounceStatusText(linkNote_, {}, linkNote_->text());
        }
    }
}

void MainWindow::UpdateStatusLine(int fillPercent, bool linkStalled) {
    StatusInputs in;
    in.now = clock_.Now();
    in.linkStalled = linkStalled;
    in.fillPercent = fillPercent;
    in.blinkEvaluated = blinkEvaluated_;
    blinkEvaluated_ = false;
    const StatusLineView next = session_.Status().NextStatusLine(in, statusShown_);
    if (next == statusShown_) return;
    for (StatusField f : StatusLineView::kFields) ShowStatusLabel(f, next.Label(f));
    ShowLinkNote(next.note, next.noteDetail);
    statusShown_ = next;
}

// ----------------------------------------------------------------- connect

void MainWindow::ConnectCommand(bool fromMenu) { session_.Link().Connect(fromMenu); }

void MainWindow::DisconnectCommand() { session_.Link().Disconnect(); }

// ------------------------------------------------------- keys and mouse

namespace {

// Ctrl+Shift+F: the plain and the Ctrl keys belong to the device.
bool IsFindKey(const QKeyEvent& k) {
    const Qt::KeyboardModifiers mods = k.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return k.key() == Qt::Key_F && mods == (Qt::ControlModifier | Qt::ShiftModifier);
}

bool IsViewCloseKey(const QKeyEvent& k) {
    return k.key() == Qt::Key_Return || k.key() == Qt::Key_Enter || k.key() == Qt::Key_Escape;
}

MouseButton ButtonOf(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return MouseButton::Left;
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Extra;
    }
}

}  // namespace

void MainWindow::MouseEvent(QMouseEvent* e) {
    // Over the cursor block too the event is the screen's, at the cell
    // under the pointer.
    const MouseSource source = MouseSource::Screen;
    const QPoint pos = screen_->ScreenPixelAt(e->position().toPoint());
    const Modifiers mods = ModifiersOf(e->modifiers());
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            session_.Mouse().MouseDown(source, ButtonOf(e->button()), mods, pos.x(), pos.y());
            break;
        case QEvent::MouseButtonRelease:
            session_.Mouse().MouseUp(source, ButtonOf(e->button()), mods, pos.x(), pos.y());
            break;
        case QEvent::MouseMove: session_.Mouse().MouseMove(source, mods, pos.x(), pos.y()); break;
        default: break;
    }
}

void MainWindow::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0 || !session_.Mouse().MouseWheel(ModifiersOf(e->modifiers()), delta)) {
        e->ignore();
        return;
    }
    e->accept();
    SyncTimers();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        const bool taken = KeyEvent(watched, e);
        SyncTimers();
        return taken;
    }
    return QWidget::eventFilter(watched, e);
}

bool MainWindow::KeyEvent(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return false;
    // The find bar's keys are its own.
    if (findBar_->isVisible() && (w == findBar_ || findBar_->isAncestorOf(w))) return false;
    // A key the focused widget passes on reaches its parents too: the
    // terminal takes it once, from the first receiver.
    QWidget* first = QApplication::focusWidget();
    if (w != (first && first->window() == this ? first : this)) return !SelectViewShown();
    auto* key = static_cast<QKeyEvent*>(e);
    // The key that opens the find bar and the release of the one that
    // closed it reach nobody.
    if (IsFindKey(*key)) {
        if (e->type() == QEvent::KeyPress) OpenFindBar();
        return true;
    }
    if (e->type() == QEvent::KeyRelease && swallowRelease_ != 0 && key->key() == swallowRelease_) {
        swallowRelease_ = 0;
        return true;
    }
    // The view is checked before the stages run: releasing Enter closes it,
    // and that release belongs to the view, not to the screen.
    const bool viewShown = SelectViewShown();
    if (viewShown && IsViewCloseKey(*key)) {
        if (e->type() == QEvent::KeyPress) closeKeyDownInView_ = true;
        if (e->type() == QEvent::KeyRelease && !closeKeyDownInView_) return false;
    }
    ReadKeyboardState(*key);
    DeliverKeyEvent(*key, session_.Keys());
    // Every key belongs to the terminal (none moves the focus), unless the
    // select/copy view is open: then it handles its keys itself.
    return !viewShown;
}

}  // namespace vx
