#include "terminal_view.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <algorithm>
#include <cstdio>

#include "accessible_text.h"
#include "age_label.h"
#include "bell.h"
#include "byte_monitor_window.h"
#include "caps_lock.h"
#include "connect_dialog.h"
#include "control_door.h"
#include "find_bar.h"
#include "graphics/palette_file.h"
#include "key_mapping.h"
#include "note_fit.h"
#include "screen_panel.h"
#include "serial/network_address.h"
#include "serial_device.h"
#include "settings/config_file.h"
#include "start_hint.h"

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

TerminalView::TerminalView(Options options, ViewFrame& frame, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      frame_(frame),
      host_(this),
      serialPort_(MakeSerialDevice()),
      ports_(*serialPort_),
      session_(clock_, host_, ports_) {
    setObjectName("TerminalView");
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
        const bool ok = RunConnectDialog(choice, dialogOpen_, std::move(seams));
        ReturnKeysTo(window());
        return ok;
    });

    receiveTimer_.setInterval(TickFacet::kReceiveTickMs);
    receiveTimer_.setSingleShot(true);
    // The tick is set for the moment the next age tenth or blink phase is
    // due; a coarse timer fires up to 5 % early and the early tick, finding
    // nothing changed, asks for another a few milliseconds later.
    receiveTimer_.setTimerType(Qt::PreciseTimer);
    transferTimer_.setInterval(300);
    errorTimer_.setInterval(300);
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &TerminalView::RefreshScreen);
    connect(&receiveTimer_, &QTimer::timeout, this, &TerminalView::ReceiveTick);
    connect(&transferTimer_, &QTimer::timeout, this, &TerminalView::TransferTick);
    connect(&errorTimer_, &QTimer::timeout, this, &TerminalView::ErrorTick);

    // Idle from going to sleep until waking up: ticks come hundreds of
    // milliseconds apart when nothing counts, and a thread that slept all
    // that while was not under load.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { session_.Ticks().MarkIdle(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { session_.Ticks().MarkIdle(); });
    }
    qApp->installEventFilter(this);

    BuildWidgets();
    screen_->onMouse = [this](QMouseEvent* e) {
        MouseEvent(e);
        SyncTimers();
    };
}

TerminalView::~TerminalView() { qApp->removeEventFilter(this); }

// ---------------------------------------------------------------- start-up

void TerminalView::ApplySettings(const ConfigSettings& settings, bool loaded) {
    session_.ApplySettings(settings, loaded);
    // The file choosers open where the last one was used, or at home.
    const QString folder = QString::fromStdString(ExtraText(settings, kLastFolderKey, ""));
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) host_.SetStartFolder(folder);
}

void TerminalView::ApplyStartOptions() {
    if (options_.logTimestamps) session_.Log().SetTimestamps(true);
    if (options_.logRaw) session_.Log().SetRaw(true);
    if (options_.logFile) session_.Log().ToPath(*options_.logFile);
    if (options_.enter) session_.Link().SetEnterKey(*options_.enter);
}

void TerminalView::OpenControlDoor(const std::map<std::string, std::string>& extras) {
    if (!options_.startThreads || !options_.control) return;
    door_ = std::make_unique<ControlDoor>(session_, clock_, this);
    const auto extra = [&extras](std::string_view key, std::string_view fallback) {
        const auto it = extras.find(std::string(key));
        return it == extras.end() ? std::string(fallback) : it->second;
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

void TerminalView::ReadPaletteFile() {
    const QString& path = options_.palettePath;
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    if (!session_.Screen().LoadPaletteFile(path.toStdString())) host_.ShowMessage(kPaletteFileError);
}

void TerminalView::BeginSession() {
    session_.Screen().ClearAtStart();
    if (!options_.startThreads) return;
    // The I/O thread posts to the application object, which outlives
    // the window; the guard, made here on the GUI thread, tells whether
    // the view is still there when the call runs.
    const QPointer<TerminalView> guard(this);
    session_.StartThreads(BellRinger(this, session_.Status().BellVolume()), [guard] {
        QMetaObject::invokeMethod(
            qApp,
            [guard] {
                if (guard) guard->BytesArrived();
            },
            Qt::QueuedConnection);
    });
}

void TerminalView::Start() {
    started_ = true;
    volumePanel_->hide();
    selectView_->lower();
    // Told what to connect to, the window needs no hint.
    startHintDone_ = options_.connect.has_value();
    session_.StampAll();
    receiveTimer_.start();
    SyncTimers();
    if (options_.monitor) ShowByteMonitor(true);
    if (options_.connect) {
        // As the quick reconnect: the given connection, no dialog.
        const Connection request = *options_.connect;
        QTimer::singleShot(0, this, [this, request] { session_.Link().ConnectTo(request); });
    }
}

void TerminalView::SetActive(bool active) {
    appActive_ = active;
    if (active) ReadKeyboardState();
}

// --------------------------------------------------------------- shut-down

ConfigSettings TerminalView::CaptureSettings(const ScreenFontSpec& font) const {
    ConfigSettings settings = session_.CaptureSettings(font.name, font.size);
    SetExtra(settings, kLastFolderKey, host_.StartFolder().toStdString());
    if (door_) {
        // Written out so the user finds them to change.
        SetExtra(settings, std::string(kPromptPatternKey), door_->Server().CurrentPatterns().prompt);
        SetExtra(settings, std::string(kErrorPatternKey), door_->Server().CurrentPatterns().error);
    }
    return settings;
}

void TerminalView::ShutDown(const std::function<void()>& saveSettings) {
    closed_ = true;
    // A window of its own: it would keep the program running.
    if (monitorWindow_) monitorWindow_->hide();
    session_.ShutDown(saveSettings);
}

// ------------------------------------------------------------------ timers

void TerminalView::ReceiveTick() {
    session_.Ticks().Receive();
    RefreshScreen();
    RefreshMonitor();
    if (!closed_) receiveTimer_.start(session_.Ticks().ReceiveDelay());
    SyncTimers();
}

void TerminalView::BytesArrived() {
    if (closed_ || !started_) return;
    session_.Ticks().BytesArrived();
    RefreshScreen();
    RefreshMonitor();
    SyncTimers();
}

void TerminalView::RefreshMonitor() {
    if (monitorWindow_ && session_.Monitor().IsOpen()) monitorWindow_->Refresh();
}

void TerminalView::SyncTimers() {
    if (closed_ || !started_) return;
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
    if (!receiveTimer_.isActive() || receiveTimer_.remainingTime() > due) receiveTimer_.start(due);
    SyncTransferTimerInterval();
    if (session_.Ticks().ErrorPending() && !errorTimer_.isActive()) errorTimer_.start();
}

bool TerminalView::PauseTimers() {
    const bool running = receiveTimer_.isActive();
    receiveTimer_.stop();
    transferTimer_.stop();
    errorTimer_.stop();
    return running;
}

void TerminalView::ResumeTimers() {
    receiveTimer_.start(TickFacet::kReceiveTickMs);
    SyncTimers();
}

void TerminalView::StopTimers() {
    // They would go on drawing meanwhile.
    PauseTimers();
    refreshTimer_.stop();
    ReleaseFrames();
}

void TerminalView::UpdateStartHint() {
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

void TerminalView::RefreshScreen() {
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

void TerminalView::HoldFrames(Millis remaining) {
    holdFrames_ = true;
    if ((screen_->NeedsRepaint() || framePending_) && !refreshTimer_.isActive())
        refreshTimer_.start(static_cast<int>(remaining));
}

void TerminalView::ReleaseFrames() {
    holdFrames_ = false;
    if (!framePending_) return;
    framePending_ = false;
    QCoreApplication::postEvent(window(), new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void TerminalView::TransferTick() {
    session_.Ticks().Transfer();
    SyncTransferTimerInterval();
}

void TerminalView::SyncTransferTimerInterval() {
    if (!session_.Ticks().TransferWanted()) {
        transferTimer_.stop();
        return;
    }
    const int interval = session_.Ticks().TransferInterval();
    if (transferTimer_.interval() != interval) transferTimer_.setInterval(interval);
    if (!transferTimer_.isActive() && started_ && !closed_) transferTimer_.start();
}

void TerminalView::ErrorTick() {
    session_.Ticks().Error();
    if (!session_.Ticks().ErrorPending()) errorTimer_.stop();
}

// ------------------------------------------------------------- pump hooks

void TerminalView::SetWindowAlpha(int alpha) { frame_.SetFrameAlpha(alpha); }

void TerminalView::ReadKeyboardState() {
    shiftHeld_ = (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    capsLock_ = CapsLockOn().value_or(false);
}

void TerminalView::ReadKeyboardState(const QKeyEvent& e) {
    // Asking the X server costs two round trips: only Shift and Caps Lock
    // themselves change what the event does not tell.
    if (e.key() == Qt::Key_Shift || e.key() == Qt::Key_CapsLock) {
        ReadKeyboardState();
        return;
    }
    shiftHeld_ = (e.modifiers() & Qt::ShiftModifier) != 0;
}

void TerminalView::UpdateCursorColour() {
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
void TerminalView::BlinkEvaluated(bool busyPointer, bool /*onlineLampYellow*/) {
    const Qt::CursorShape shape = busyPointer ? Qt::WaitCursor : Qt::ArrowCursor;
    if (screen_->cursor().shape() != shape) screen_->setCursor(shape);
    blinkEvaluated_ = true;
}

// The view's title; the frame shows it as the window's caption.
void TerminalView::SetCaption(std::string_view caption, std::string_view title) { host_.SetCaption(caption, title); }

void TerminalView::HidePopupPanel() {
    volumePanel_->hide();
    volumePanel_->move(0, 0);
}

void TerminalView::UpdateFocusPicture() {
    QLabel* picture = screen_->FocusPictureLabel();
    if (appActive_ && !dialogOpen_) {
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

void TerminalView::PlaceCursorBlock() {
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
void TerminalView::SetDoubleBuffered(bool) {}

void TerminalView::ShowBellVolumePanel(std::string_view gauge) {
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

std::optional<std::string> TerminalView::AskControlString(std::string_view caption, std::string_view prompt) {
    QInputDialog dialog(window());
    dialog.setWindowTitle(BytesToText(caption));
    dialog.setLabelText(BytesToText(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setAccessibleName(BytesToText(caption));
    dialogOpen_ = true;
    const bool ok = dialog.exec() == QDialog::Accepted;
    dialogOpen_ = false;
    ReturnKeysTo(window());
    if (!ok) return std::nullopt;
    return TextToBytes(dialog.textValue());
}

// ------------------------------------------------------------ status line

QString TerminalView::StatusText(StatusField f) const {
    QWidget* w = StatusWidget(f);
    if (auto* age = qobject_cast<AgeLabel*>(w)) return age->Caption();
    return static_cast<QLabel*>(w)->text();
}

void TerminalView::ApplyStatusColour(StatusField f, std::optional<Rgb> colour) {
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

void TerminalView::ShowStatusLabel(StatusField f, const StatusLabel& label) {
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

void TerminalView::ShowLinkNote(const StatusLabel& note, const std::string& detail) {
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

void TerminalView::UpdateStatusLine(int fillPercent, bool linkStalled) {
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

void TerminalView::ConnectCommand(bool fromMenu) { session_.Link().Connect(fromMenu); }

void TerminalView::DisconnectCommand() { session_.Link().Disconnect(); }

// ------------------------------------------------------- paste

void TerminalView::PasteCommand(bool fromFile) {
    if (fromFile) {
        session_.Commands().PasteFromFile();
    } else {
        session_.Commands().PasteFromClipboard();
    }
    SyncTransferTimerInterval();
}

void TerminalView::CancelPasteCommand() {
    session_.Commands().CancelPaste();
    SyncTransferTimerInterval();
}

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

void TerminalView::MouseEvent(QMouseEvent* e) {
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

void TerminalView::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0 || !session_.Mouse().MouseWheel(ModifiersOf(e->modifiers()), delta)) {
        e->ignore();
        return;
    }
    e->accept();
    SyncTimers();
}

// The right button, Alt+M and the Menu key. From the keyboard with the
// pointer away from the screen, the menu opens at the text cursor with its
// first item marked, so it is seen where the eyes are and used by keys.
void TerminalView::OpenPopupMenuAtPointer() {
    const QPoint pointer = QCursor::pos();
    const bool fromKeys = QGuiApplication::mouseButtons() == Qt::NoButton;
    if (!fromKeys || screen_->rect().contains(screen_->mapFromGlobal(pointer))) {
        OpenPopupMenuAt(pointer, false);
        return;
    }
    const QLabel* block = screen_->CursorBlockLabel();
    OpenPopupMenuAt(screen_->mapToGlobal(block->pos() + QPoint(0, block->height())), true);
}

void TerminalView::OpenPopupMenuAt(const QPoint& globalPos, bool markFirst) {
    // Not while the select/copy view lies over the screen.
    if (!popupEnabled_) return;
    frame_.OpenMenuAt(globalPos, markFirst);
}

void TerminalView::contextMenuEvent(QContextMenuEvent* e) {
    // Over the screen the right button is the mouse handler's to take; the
    // Menu key is the key translator's (a second menu would follow the first).
    if (e->reason() == QContextMenuEvent::Keyboard) return;
    if (e->reason() == QContextMenuEvent::Mouse && screen_->geometry().contains(e->pos())) return;
    OpenPopupMenuAt(e->globalPos(), false);
}

bool TerminalView::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        const bool taken = KeyEvent(watched, e);
        SyncTimers();
        return taken;
    }
    // Qt asks for a frame of the window with an update request once anything
    // in it needs painting, and asks no more until that one has been served.
    if (e->type() == QEvent::UpdateRequest && holdFrames_ && watched == window() && !isHidden()) {
        framePending_ = true;
        HoldFrames(std::max<Millis>(kScreenRefreshMs - (clock_.Now() - lastScreenRefresh_), 1));
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

bool TerminalView::KeyEvent(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    QWidget* top = window();
    // A view the frame put away (another one shows) takes no keys.
    if (!w || w->window() != top || isHidden()) return false;
    // The find bar's keys are its own.
    if (findBar_->isVisible() && (w == findBar_ || findBar_->isAncestorOf(w))) return false;
    // A key the focused widget passes on reaches its parents too: the
    // terminal takes it once, from the first receiver.
    QWidget* first = QApplication::focusWidget();
    if (w != (first && first->window() == top ? first : top)) return !SelectViewShown();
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
