// MainWindow: the popup menu and its visibility rules; its commands go to
// the view or its session.
#include <QActionGroup>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <vector>

#include "graphics/palette_file.h"
#include "transfer/transfer_announcements.h"
#include "main_window.h"
#include "version.h"

namespace vx {

namespace {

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
// Parallel to kHistoryLineChoices: a caption's position selects the number passed to SetLimit, so
// "none" stands for 0.
const char* const kHistoryLineCaptions[] = {"none", "1000", "10000", "100000"};

}  // namespace

void MainWindow::BuildPopupMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu");
    popup_->setAccessibleName("Vexilon64 menu");
    // After any command (submenus included) the timers follow what it started.
    connect(popup_, &QMenu::triggered, this, [this] { view_->SyncTimers(); });
    auto item = [this](const char* caption, auto handler) {
        QAction* a = popup_->addAction(QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    connectItem_ = item("CONNECT", [this] { view_->ConnectCommand(true); });
    disconnectItem_ = item("DISCONNECT", [this] { view_->DisconnectCommand(); });
    logToFileItem_ = item("LOG to file", [this] { ViewSession().Log().ToFile(); });
    stopLoggingItem_ = item("STOP logging", [this] { ViewSession().Log().Stop(); });
    item("select/copy text", [this] { view_->ShowSelectView(); });
    QMenu* paste = popup_->addMenu("paste");
    pasteMenu_ = paste->menuAction();
    pasteClipboardItem_ = paste->addAction("from clipboard");
    pasteFileItem_ = paste->addAction("from text file");
    connect(pasteClipboardItem_, &QAction::triggered, this, [this] { view_->PasteCommand(false); });
    connect(pasteFileItem_, &QAction::triggered, this, [this] { view_->PasteCommand(true); });
    cancelPasteItem_ = item("CANCEL paste", [this] { view_->CancelPasteCommand(); });
    popup_->addSeparator();
    item("screen font", [this] { ChooseScreenFont(); });

    static const char* const kColours[] = {"Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE", "swap B/W"};
    fontColourItems_ = RadioGroup(popup_->addMenu("font colour"), kColours, kFontColourWhite - kFontColourFirst,
                                  [this](int c) { ChooseFontColour(c); });
    static const char* const kDim[] = {"enabled", "bright #1", "bright #2"};
    dimmableTextItems_ =
        RadioGroup(popup_->addMenu("dimmable text"), kDim, 0, [this](int m) { ChooseDimmableText(m - 1); });
    item("palette editor", [this] { view_->OpenPaletteEditor(); });
    autoReconnectItem_ =
        item("auto reconnect", [this] { ViewSession().Link().SetAutoReconnect(autoReconnectItem_->isChecked()); });
    autoReconnectItem_->setObjectName("AutoReconnectItem");
    autoReconnectItem_->setCheckable(true);
    lfReturnsCarriageItem_ = item("LF also returns the carriage", [this] {
        ViewSession().Link().SetLfReturnsCarriage(lfReturnsCarriageItem_->isChecked());
    });
    lfReturnsCarriageItem_->setObjectName("LfReturnsCarriageItem");
    lfReturnsCarriageItem_->setCheckable(true);
    historyLinesItems_ = RadioGroup(popup_->addMenu("history lines"), kHistoryLineCaptions, -1, [this](int k) {
        ViewSession().History().SetLimit(kHistoryLineChoices[static_cast<size_t>(k - 1)]);
    });
    // After the older items, so that their places in the menu stay.
    item("save history\u2026", [this] { ViewSession().History().Save(); });
    item("clear history", [this] { ViewSession().History().Clear(); });
    // What each transfer's key does (F11, F12), and with a plain receiver or
    // sender on the line (no announcement) the transfer all the same. The
    // keys are shown (a menu no window holds never fires them itself;
    // MenuKeys does while it is open), and the closed menu leaves them to
    // the terminal.
    for (const TransferAnnouncement& row : TransferRows()) {
        if (row.menu.empty()) continue;
        QAction* a = popup_->addAction(QString::fromUtf8(row.menu.data(), static_cast<qsizetype>(row.menu.size())));
        connect(a, &QAction::triggered, this, [this, &row] { ViewSession().Keys().TransferCommand(row); });
        a->setShortcut(
            QKeySequence::fromString(QString::fromUtf8(row.key.data(), static_cast<qsizetype>(row.key.size()))));
        a->setShortcutVisibleInContextMenu(true);
        transferItems_.push_back(a);
    }
    popup_->installEventFilter(new MenuKeys(popup_, transferItems_));
    receiveCrcItem_ = item("XMODEM receive with CRC",
                           [this] { ViewSession().Link().SetReceiveWithCrc(receiveCrcItem_->isChecked()); });
    receiveCrcItem_->setObjectName("ReceiveCrcItem");
    receiveCrcItem_->setCheckable(true);
    monitorItem_ = item("byte monitor", [this] { view_->ShowByteMonitor(monitorItem_->isChecked()); });
    monitorItem_->setObjectName("ByteMonitorItem");
    monitorItem_->setCheckable(true);
    QMenu* logOptions = popup_->addMenu("log options");
    logTimestampsItem_ = logOptions->addAction("time stamps");
    logTimestampsItem_->setObjectName("LogTimestampsItem");
    logTimestampsItem_->setCheckable(true);
    connect(logTimestampsItem_, &QAction::triggered, this,
            [this] { ViewSession().Log().SetTimestamps(logTimestampsItem_->isChecked()); });
    logRawItem_ = logOptions->addAction("raw bytes");
    logRawItem_->setObjectName("LogRawItem");
    logRawItem_->setCheckable(true);
    connect(logRawItem_, &QAction::triggered, this, [this] { ViewSession().Log().SetRaw(logRawItem_->isChecked()); });
    static const char* const kEnter[] = {"CR", "CR LF", "LF"};
    enterSendsItems_ = RadioGroup(popup_->addMenu("Enter sends"), kEnter, 0, [this](int k) {
        ViewSession().Link().SetEnterKey(kEnterChoices[static_cast<size_t>(k - 1)]);
    });
    item("find\u2026", [this] { view_->OpenFindBar(); });
    // The one submenu with mnemonics: Menu, Z, 2 zooms from the keyboard.
    static const char* const kZoom[] = {"&1\u00d7", "&2\u00d7", "&3\u00d7", "&fit the window"};
    QMenu* zoom = popup_->addMenu("&zoom");
    zoom->setObjectName("ZoomMenu");
    zoomItems_ = RadioGroup(zoom, kZoom, 0, [this](int k) { ChooseZoom(kZoomChoices[static_cast<size_t>(k - 1)]); });
    popup_->addSeparator();

    QMenu* clear = popup_->addMenu("clear/reset");
    static const char* const kClear[] = {"graphics layer", "text layer", "ring buffer", "RESET terminal"};
    for (int k = 0; k < 4; ++k)
        connect(clear->addAction(kClear[k]), &QAction::triggered, this,
                [this, k] { view_->ClearCommand(static_cast<TerminalView::ClearItem>(k + 1)); });
    static const char* const kDiag[] = {"off", "Rx Data -> console", "VT and GFX codes"};
    diagnosticsItems_ = RadioGroup(popup_->addMenu("diagnostics"), kDiag, 0, [this](int k) { ChooseDiagnostics(k); });
    item("exit", [this] { ExitCommand(); });
    popup_->addSeparator();
    popup_->addAction(QString("Vexilon64 %1").arg(kProgramVersion));
}

void MainWindow::PreparePopupMenu() {
    const PopupMenuState m = ViewSession().Status().MenuState();
    autoReconnectItem_->setChecked(ViewSession().Link().AutoReconnect());
    lfReturnsCarriageItem_->setChecked(ViewSession().Link().LfReturnsCarriage());
    receiveCrcItem_->setChecked(ViewSession().Link().ReceiveWithCrc());
    monitorItem_->setChecked(ViewSession().Monitor().IsOpen());
    logTimestampsItem_->setChecked(ViewSession().Log().Timestamps());
    logRawItem_->setChecked(ViewSession().Log().Raw());
    for (size_t k = 0; k < kEnterChoices.size(); ++k)
        enterSendsItems_[k]->setChecked(ViewSession().Link().EnterKey() == kEnterChoices[k]);
    // A factor whose window would not fit the work area cannot be chosen.
    const int fits = ZoomFitting();
    for (size_t k = 0; k < kZoomChoices.size(); ++k) {
        zoomItems_[k]->setChecked(zoomChoice_ == kZoomChoices[k]);
        zoomItems_[k]->setEnabled(kZoomChoices[k] == ZoomChoice::Fit || static_cast<int>(kZoomChoices[k]) <= fits);
    }
    // Raw bytes are written as they came: no stamps among them.
    logTimestampsItem_->setEnabled(!ViewSession().Log().Raw());
    connectItem_->setVisible(m.connectVisible);
    disconnectItem_->setVisible(m.disconnectVisible);
    logToFileItem_->setVisible(m.logToFileVisible);
    stopLoggingItem_->setVisible(m.stopLoggingVisible);
    pasteMenu_->setVisible(m.pasteVisible);
    cancelPasteItem_->setVisible(m.cancelPasteVisible);
    pasteClipboardItem_->setEnabled(m.pasteSourcesEnabled);
    pasteFileItem_->setEnabled(m.pasteSourcesEnabled);
    for (QAction* a : transferItems_) a->setEnabled(m.transfersEnabled);
    diagnosticsItems_[1]->setEnabled(m.diagnosticsChoicesEnabled);
    diagnosticsItems_[2]->setEnabled(m.diagnosticsChoicesEnabled);
    MarkColourMenus();
}

void MainWindow::OpenMenuAt(const QPoint& globalPos, bool markFirst) {
    if (markFirst) {
        QTimer::singleShot(0, popup_, [this] {
            for (QAction* a : popup_->actions()) {
                if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
                    popup_->setActiveAction(a);
                    break;
                }
            }
        });
    }
    PreparePopupMenu();
    popup_->exec(globalPos);
}

// ----------------------------------------------------------------- colours

void MainWindow::ChooseFontColour(int choice) {
    fontColourItems_[static_cast<size_t>(choice - 1)]->setChecked(true);
    view_->ChooseFontColour(choice);
}

void MainWindow::MarkColourMenus() {
    const PopupMenuState m = ViewSession().Status().MenuState();
    if (m.fontColourChecked >= 1) fontColourItems_[static_cast<size_t>(m.fontColourChecked - 1)]->setChecked(true);
    dimmableTextItems_[static_cast<size_t>(m.brightModeChecked)]->setChecked(true);
    // A length from the configuration file that the menu does not offer
    // marks none.
    for (size_t k = 0; k < kHistoryLineChoices.size(); ++k)
        historyLinesItems_[k]->setChecked(kHistoryLineChoices[k] == ViewSession().History().Limit());
}

void MainWindow::ChooseDimmableText(int mode) {
    dimmableTextItems_[static_cast<size_t>(mode)]->setChecked(true);
    ViewSession().Screen().SetBrightMode(mode);
}

void MainWindow::ChooseDiagnostics(int item) { diagnosticsItems_[static_cast<size_t>(item - 1)]->setChecked(true); }

}  // namespace vx
