// MainWindow: the popup menu, its visibility rules and the view commands.
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

#include "main_window.h"
#include "byte_monitor_window.h"
#include "find_bar.h"
#include "palette_editor_dialog.h"
#include "qt_host.h"
#include "screen_panel.h"
#include "terminal/cp437.h"
#include "version.h"

namespace vx {

namespace {

// More marks than a view can show are not worth laying out.
constexpr size_t kMaxMarkedMatches = 5000;

// A radio submenu: one checkable item per caption, the first one at index
// `marked` checked; clicking calls handler(k) with k counted from 1.
template <size_t N, typename Handler>
std::array<QAction*, N> RadioGroup(QMenu* menu, const char* const (&captions)[N], int marked, Handler handler) {
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    std::array<QAction*, N> items{};
    for (size_t k = 0; k < N; ++k) {
        QAction* a = menu->addAction(QString::fromUtf8(captions[k]));
        a->setCheckable(true);
        a->setChecked(static_cast<int>(k) == marked);
        group->addAction(a);
        const int index = static_cast<int>(k) + 1;
        QObject::connect(a, &QAction::triggered, menu, [handler, index] { handler(index); });
        items[k] = a;
    }
    return items;
}

// A context menu's own shortcuts never fire: while it is open, the keys
// its items show (F11, F12) choose them here, at key-up as the keys act at
// the terminal, so the release does not reach the terminal too.
class MenuKeys final : public QObject {
public:
    MenuKeys(QMenu* menu, std::vector<QAction*> items) : QObject(menu), menu_(menu), items_(std::move(items)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return QObject::eventFilter(watched, e);
        const auto* k = static_cast<QKeyEvent*>(e);
        for (QAction* a : items_) {
            if (!a->isEnabled() || a->shortcut() != QKeySequence(k->keyCombination())) continue;
            if (e->type() == QEvent::KeyRelease && !k->isAutoRepeat()) {
                menu_->close();
                a->trigger();
            }
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QMenu* menu_;
    std::vector<QAction*> items_;
};

// The "Enter sends" choices, in the menu's order.
constexpr std::array<EnterSends, 3> kEnterChoices = {EnterSends::Cr, EnterSends::CrLf, EnterSends::Lf};

// The "zoom" choices, in the menu's order.
constexpr std::array<ZoomChoice, 4> kZoomChoices = {ZoomChoice::X1, ZoomChoice::X2, ZoomChoice::X3, ZoomChoice::Fit};

// The history lengths the menu offers.
constexpr std::array<int, 4> kHistoryLineChoices = {0, 1000, 10000, 100000};
const char* const kHistoryLineCaptions[] = {"none", "1000", "10000", "100000"};

}  // namespace

void MainWindow::BuildPopupMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu");
    popup_->setAccessibleName("Vexilon64 menu");
    // After any command (submenus included) the timers follow what it started.
    connect(popup_, &QMenu::triggered, this, [this] { SyncTimers(); });
    auto item = [this](const char* caption, auto handler) {
        QAction* a = popup_->addAction(QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    connectItem_ = item("CONNECT", [this] { ConnectCommand(true); });
    disconnectItem_ = item("DISCONNECT", [this] { DisconnectCommand(); });
    logToFileItem_ = item("LOG to file", [this] { session_.Log().ToFile(); });
    stopLoggingItem_ = item("STOP logging", [this] { session_.Log().Stop(); });
    item("select/copy text", [this] { ShowSelectView(); });
    QMenu* paste = popup_->addMenu("paste");
    pasteMenu_ = paste->menuAction();
    pasteClipboardItem_ = paste->addAction("from clipboard");
    pasteFileItem_ = paste->addAction("from text file");
    connect(pasteClipboardItem_, &QAction::triggered, this, [this] { PasteCommand(false); });
    connect(pasteFileItem_, &QAction::triggered, this, [this] { PasteCommand(true); });
    cancelPasteItem_ = item("CANCEL paste", [this] { CancelPasteCommand(); });
    popup_->addSeparator();
    item("screen font", [this] { ChooseScreenFont(); });

    static const char* const kColours[] = {"Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE", "swap B/W"};
    fontColourItems_ = RadioGroup(popup_->addMenu("font colour"), kColours, 6, [this](int c) { ChooseFontColour(c); });
    static const char* const kDim[] = {"enabled", "bright #1", "bright #2"};
    dimmableTextItems_ =
        RadioGroup(popup_->addMenu("dimmable text"), kDim, 0, [this](int m) { ChooseDimmableText(m - 1); });
    item("palette editor", [this] { OpenPaletteEditor(); });
    autoReconnectItem_ =
        item("auto reconnect", [this] { session_.Link().SetAutoReconnect(autoReconnectItem_->isChecked()); });
    autoReconnectItem_->setObjectName("AutoReconnectItem");
    autoReconnectItem_->setCheckable(true);
    lfReturnsCarriageItem_ = item("LF also returns the carriage", [this] {
        session_.Link().SetLfReturnsCarriage(lfReturnsCarriageItem_->isChecked());
    });
    lfReturnsCarriageItem_->setObjectName("LfReturnsCarriageItem");
    lfReturnsCarriageItem_->setCheckable(true);
    historyLinesItems_ = RadioGroup(popup_->addMenu("history lines"), kHistoryLineCaptions, -1, [this](int k) {
        session_.History().SetLimit(kHistoryLineChoices[static_cast<size_t>(k - 1)]);
    });
    // After the older items, so that their places in the menu stay.
    item("save history\u2026", [this] { session_.History().Save(); });
    item("clear history", [this] { session_.History().Clear(); });
    // What F11 and F12 do, and with a plain receiver or sender on the line
    // (no announcement) the transfer all the same. The keys are shown (a
    // menu no window holds never fires them itself; MenuKeys does while it
    // is open), and the closed menu leaves them to the terminal.
    const auto xmodemItem = [&](const char* caption, bool send) {
        QAction* a = item(caption, [this, send] { session_.Keys().XmodemCommand(send); });
        a->setShortcut(QKeySequence(send ? Qt::Key_F11 : Qt::Key_F12));
        a->setShortcutVisibleInContextMenu(true);
        return a;
    };
    xmodemSendItem_ = xmodemItem("XMODEM send\u2026", true);
    xmodemReceiveItem_ = xmodemItem("XMODEM receive\u2026", false);
    popup_->installEventFilter(new MenuKeys(popup_, {xmodemSendItem_, xmodemReceiveItem_}));
    receiveCrcItem_ =
        item("XMODEM receive with CRC", [this] { session_.Link().SetReceiveWithCrc(receiveCrcItem_->isChecked()); });
    receiveCrcItem_->setObjectName("ReceiveCrcItem");
    receiveCrcItem_->setCheckable(true);
    monitorItem_ = item("byte monitor", [this] { ShowByteMonitor(monitorItem_->isChecked()); });
    monitorItem_->setObjectName("ByteMonitorItem");
    monitorItem_->setCheckable(true);
    QMenu* logOptions = popup_->addMenu("log options");
    logTimestampsItem_ = logOptions->addAction("time stamps");
    logTimestampsItem_->setObjectName("LogTimestampsItem");
    logTimestampsItem_->setCheckable(true);
    connect(logTimestampsItem_, &QAction::triggered, this,
            [this] { session_.Log().SetTimestamps(logTimestampsItem_->isChecked()); });
    logRawItem_ = logOptions->addAction("raw bytes");
    logRawItem_->setObjectName("LogRawItem");
    logRawItem_->setCheckable(true);
    connect(logRawItem_, &QAction::triggered, this, [this] { session_.Log().SetRaw(logRawItem_->isChecked()); });
    static const char* const kEnter[] = {"CR", "CR LF", "LF"};
    enterSendsItems_ = RadioGroup(popup_->addMenu("Enter sends"), kEnter, 0, [this](int k) {
        session_.Link().SetEnterKey(kEnterChoices[static_cast<size_t>(k - 1)]);
    });
    item("find\u2026", [this] { OpenFindBar(); });
    // The one submenu with mnemonics: Menu, Z, 2 zooms from the keyboard.
    static const char* const kZoom[] = {"&1\u00d7", "&2\u00d7", "&3\u00d7", "&fit the window"};
    QMenu* zoom = popup_->addMenu("&zoom");
    zoom->setObjectName("ZoomMenu");
    zoomItems_ = RadioGroup(zoom, kZoom, 0, [this](int k) { ChooseZoom(kZoomChoices[static_cast<size_t>(k - 1)]); });
    popup_->addSeparator();

    QMenu* clear = popup_->addMenu("clear/reset");
    static const char* const kClear[] = {"graphics layer", "text layer", "ring buffer", "RESET terminal"};
    for (int k = 0; k < 4; ++k)
        connect(clear->addAction(kClear[k]), &QAction::triggered, this, [this, k] { ClearCommand(k + 1); });
    static const char* const kDiag[] = {"off", "Rx Data -> console", "VT and GFX codes"};
    diagnosticsItems_ = RadioGroup(popup_->addMenu("diagnostics"), kDiag, 0, [this](int k) { ChooseDiagnostics(k); });
    item("exit", [this] { ExitCommand(); });
    popup_->addSeparator();
    popup_->addAction(QString("Vexilon64 %1").arg(kProgramVersion));
}

void MainWindow::PreparePopupMenu() {
    const PopupMenuState m = session_.Status().MenuState();
    autoReconnectItem_->setChecked(session_.Link().AutoReconnect());
    lfReturnsCarriageItem_->setChecked(session_.Link().LfReturnsCarriage());
    receiveCrcItem_->setChecked(session_.Link().ReceiveWithCrc());
    monitorItem_->setChecked(session_.Monitor().IsOpen());
    logTimestampsItem_->setChecked(session_.Log().Timestamps());
    logRawItem_->setChecked(session_.Log().Raw());
    for (size_t k = 0; k < kEnterChoices.size(); ++k)
        enterSendsItems_[k]->setChecked(session_.Link().EnterKey() == kEnterChoices[k]);
    // A factor whose window would not fit the work area cannot be chosen.
    const int fits = ZoomFitting();
    for (size_t k = 0; k < kZoomChoices.size(); ++k) {
        zoomItems_[k]->setChecked(zoomChoice_ == kZoomChoices[k]);
        zoomItems_[k]->setEnabled(kZoomChoices[k] == ZoomChoice::Fit || static_cast<int>(kZoomChoices[k]) <= fits);
    }
    // Raw bytes are written as they came: no stamps among them.
    logTimestampsItem_->setEnabled(!session_.Log().Raw());
    connectItem_->setVisible(m.connectVisible);
    disconnectItem_->setVisible(m.disconnectVisible);
    logToFileItem_->setVisible(m.logToFileVisible);
    stopLoggingItem_->setVisible(m.stopLoggingVisible);
    pasteMenu_->setVisible(m.pasteVisible);
    cancelPasteItem_->setVisible(m.cancelPasteVisible);
    pasteClipboardItem_->setEnabled(m.pasteSourcesEnabled);
    pasteFileItem_->setEnabled(m.pasteSourcesEnabled);
    xmodemSendItem_->setEnabled(m.xmodemEnabled);
    xmodemReceiveItem_->setEnabled(m.xmodemEnabled);
    diagnosticsItems_[1]->setEnabled(m.diagnosticsChoicesEnabled);
    diagnosticsItems_[2]->setEnabled(m.diagnosticsChoicesEnabled);
    MarkColourMenus();
}

void MainWindow::OpenPopupMenuAt(const QPoint& globalPos) {
    if (!popupEnabled_) return;
    PreparePopupMenu();
    popup_->exec(globalPos);
}

// The right button, Alt+M and the Menu key. From the keyboard with the
// pointer away from the screen, the menu opens at the text cursor with its
// first item marked, so it is seen where the eyes are and used by keys.
void MainWindow::OpenPopupMenuAtPointer() {
    const QPoint pointer = QCursor::pos();
    const bool fromKeys = QGuiApplication::mouseButtons() == Qt::NoButton;
    if (!fromKeys || screen_->rect().contains(screen_->mapFromGlobal(pointer))) {
        OpenPopupMenuAt(pointer);
        return;
    }
    const QLabel* block = screen_->CursorBlockLabel();
    const QPoint at = screen_->mapToGlobal(block->pos() + QPoint(0, block->height()));
    QTimer::singleShot(0, popup_, [this] {
        for (QAction* a : popup_->actions()) {
            if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
                popup_->setActiveAction(a);
                break;
            }
        }
    });
    OpenPopupMenuAt(at);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* e) {
    // Over the screen the right button is the mouse handler's to take; the
    // Menu key is the key translator's (a second menu would follow the first).
    if (e->reason() == QContextMenuEvent::Keyboard) return;
    if (e->reason() == QContextMenuEvent::Mouse && screen_->geometry().contains(e->pos())) return;
    OpenPopupMenuAt(e->globalPos());
}

// --------------------------------------------------------- select/copy view

void MainWindow::ShowSelectView() {
    selectView_->setGeometry(screen_->rect());
    QFont f = screen_->ScreenFont();
    // The text as large as the zoomed screen's.
    if (f.pixelSize() > 0) {
        f.setPixelSize(f.pixelSize() * screen_->Zoom());
    } else {
        f.setPointSizeF(f.pointSizeF() * screen_->Zoom());
    }
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    selectView_->setFont(f);
    QPalette p = selectView_->palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Base, QColor(192, 192, 192));
    selectView_->setPalette(p);
    // The history, then the screen, shown from the end.
    selectView_->setPlainText(QString::fromStdString(session_.History().CopyView()));
    selectView_->moveCursor(QTextCursor::End);
    selectView_->ensureCursorVisible();
    popupEnabled_ = false;
    closeKeyDownInView_ = false;
    selectView_->setEnabled(true);
    selectView_->show();
    selectView_->raise();
    selectView_->setFocus();
}

bool MainWindow::SelectViewShown() const { return !selectView_->isHidden(); }

void MainWindow::CloseSelectView() {
    selectView_->clear();
    selectView_->setEnabled(false);
    selectView_->hide();
    selectView_->resize(94, 90);
    popupEnabled_ = true;
}

// ------------------------------------------------------- paste and logging

void MainWindow::PasteCommand(bool fromFile) {
    if (fromFile) {
        session_.Commands().PasteFromFile();
    } else {
        session_.Commands().PasteFromClipboard();
    }
    SyncTransferTimerInterval();
}

void MainWindow::CancelPasteCommand() {
    session_.Commands().CancelPaste();
    SyncTransferTimerInterval();
}

// ----------------------------------------------------------------- colours

void MainWindow::ChooseFontColour(int choice) {
    fontColourItems_[static_cast<size_t>(choice - 1)]->setChecked(true);
    session_.Screen().ChooseFontColour(choice);
    PaintFrameColour();
}

void MainWindow::MarkColourMenus() {
    const PopupMenuState m = session_.Status().MenuState();
    if (m.fontColourChecked >= 1) fontColourItems_[static_cast<size_t>(m.fontColourChecked - 1)]->setChecked(true);
    dimmableTextItems_[static_cast<size_t>(m.brightModeChecked)]->setChecked(true);
    // A length from the configuration file that the menu does not offer
    // marks none.
    for (size_t k = 0; k < kHistoryLineChoices.size(); ++k)
        historyLinesItems_[k]->setChecked(kHistoryLineChoices[k] == session_.History().Limit());
}

void MainWindow::OpenPaletteEditor() {
    PaletteEditorModel editor = session_.Screen().NewPaletteEditor();
    PaletteEditorDialog palette_editor_dialog(editor, this);
    DialogOpen = true;
    palette_editor_dialog.exec();
    ReturnKeysTo(this);
    if (editor.Result() == EditorResult::Save) {
        session_.Screen().CommitPaletteEditor(editor);
        PaintFrameColour();
    }
    DialogOpen = false;
}

void MainWindow::ChooseDimmableText(int mode) {
    dimmableTextItems_[static_cast<size_t>(mode)]->setChecked(true);
    session_.Screen().SetBrightMode(mode);
}

// ------------------------------------------------------------ clear/reset

void MainWindow::ClearCommand(int item) {
    switch (item) {
        case 1:  // "graphics layer"
            session_.Commands().ClearGraphics();
            break;
        case 2:  // "text layer"
            session_.Commands().ClearText();
            break;
        case 3:  // "ring buffer"
            session_.Commands().DiscardReceived();
            break;
        case 4:  // "RESET terminal"
            session_.Commands().Reset();
            break;
        default: break;
    }
    screen_->UpdateChanged();
}

// -------------------------------------------------------------------- find

void MainWindow::OpenFindBar() {
    session_.Find().Open();
    screen_->SetFind(&session_.Find());
    const int h = findBar_->sizeHint().height();
    findBar_->setGeometry(0, 0, screen_->width(), h);
    findBar_->Start();
    if (SelectViewShown()) selectView_->setExtraSelections({});
}

void MainWindow::CloseFindBar() {
    session_.Find().Close();
    findBar_->hide();
    if (SelectViewShown()) {
        selectView_->setExtraSelections({});
        selectView_->setFocus();
    } else {
        setFocus();
    }
    RefreshScreen();
}

void MainWindow::ShowFound() {
    const QString status = QString::fromStdString(session_.Find().Status());
    findBar_->ShowStatus(status);
    if (!status.isEmpty()) session_.Status().Note(status.toStdString());
    if (SelectViewShown()) {
        // The select/copy view holds history and screen as the find numbers
        // them: the current match selected, every match marked.
        QList<QTextEdit::ExtraSelection> marks;
        QTextCharFormat found;
        found.setBackground(QColor(255, 255, 0));
        QTextDocument* doc = selectView_->document();
        const auto& matches = session_.Find().Found().Matches();
        const uint64_t first = matches.empty() ? 0
                                               : session_.Screen().HistoryView().Pushed() -
                                                     static_cast<uint64_t>(session_.Screen().HistoryView().Size());
        for (size_t k = 0; k < matches.size() && k < kMaxMarkedMatches; ++k) {
            if (matches[k].line < first) continue;
            const QTextBlock block = doc->findBlockByNumber(static_cast<int>(matches[k].line - first));
            if (!block.isValid() || matches[k].col + matches[k].length > block.length()) continue;
            QTextCursor c(block);
            c.setPosition(block.position() + matches[k].col);
            c.setPosition(block.position() + matches[k].col + matches[k].length, QTextCursor::KeepAnchor);
            marks.append({c, found});
        }
        selectView_->setExtraSelections(marks);
        if (const auto place = session_.Find().CurrentInCopyView()) {
            const QTextBlock block = doc->findBlockByNumber(place->line);
            if (block.isValid() && place->col + place->length <= block.length()) {
                QTextCursor c(block);
                c.setPosition(block.position() + place->col);
                c.setPosition(block.position() + place->col + place->length, QTextCursor::KeepAnchor);
                selectView_->setTextCursor(c);
                selectView_->ensureCursorVisible();
            }
        }
    }
    RefreshScreen();
}

// ------------------------------------------------------------ byte monitor

void MainWindow::ShowByteMonitor(bool shown) {
    if (!shown) {
        session_.Monitor().Close();
        if (monitorWindow_) monitorWindow_->hide();
        return;
    }
    session_.Monitor().Open();
    if (!monitorWindow_) {
        monitorWindow_ = std::make_unique<ByteMonitorWindow>(session_);
        monitorWindow_->onClosed = [this] { session_.Monitor().Close(); };
        monitorWindow_->PlaceBeside(*this);
    }
    monitorWindow_->RefreshNow();
    monitorWindow_->show();
    monitorWindow_->raise();
}

void MainWindow::ChooseDiagnostics(int item) { diagnosticsItems_[static_cast<size_t>(item - 1)]->setChecked(true); }

void MainWindow::ExitCommand() { close(); }

}  // namespace vx
