// TForm1: the popup menu, its visibility rules and the view commands.
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPlainTextEdit>

#include "form1.h"
#include "form2.h"
#include "graphics/palette_file.h"
#include "qt_host.h"
#include "screen_panel.h"
#include "terminal/cp437.h"
#include "terminal/popup_menu_model.h"
#include "version.h"

namespace vx {

namespace {

// A radio submenu: one checkable item per caption, the first one at index
// `marked` checked; clicking calls handler(k) with k counted from 1.
template <size_t N, typename Handler>
std::array<QAction*, N> RadioGroup(QMenu* menu, const char* const (&captions)[N], int marked, Handler handler) {
    // Parented to the menu, so the group lives as long as its items. Exclusive means that checking
    // one item unchecks the others, which the marking code relies on.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    std::array<QAction*, N> items{};
    for (size_t k = 0; k < N; ++k) {
        QAction* a = menu->addAction(QString::fromLatin1(captions[k]));
        a->setCheckable(true);
        a->setChecked(static_cast<int>(k) == marked);
        group->addAction(a);
        const int index = static_cast<int>(k) + 1;
        // Connected to triggered, which a click emits but setChecked does not. Code can therefore
        // move the mark without running the handler, and a handler can mark its own item without
        // calling itself.
        QObject::connect(a, &QAction::triggered, menu, [handler, index] { handler(index); });
        items[k] = a;
    }
    return items;
}

// Turns the bytes of the copy view into the characters the screen shows for them. Newline alone is
// kept as a line break; any other byte goes through GlyphCodePoint. The cast to uint8_t keeps
// bytes from 128 up from turning negative where char is signed.
QString CopyViewQString(const std::string& bytes) {
    QString s;
    s.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        const char32_t cp = c == '\n' ? U'\n' : GlyphCodePoint(static_cast<uint8_t>(c));
        s.append(QString::fromUcs4(&cp, 1));
    }
    return s;
}

}  // namespace

// Builds the menu once and keeps pointers to those actions that PopupMenu1Popup and the marking
// methods change later. Both members of a pair such as CONNECT and DISCONNECT are always present;
// visibility decides which is seen.
void TForm1::BuildPopupMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    auto item = [this](const char* caption, auto handler) {
        QAction* a = popup_->addAction(QString::fromLatin1(caption));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    menuItem1A_ = item("CONNECT", [this] { MenuItem1AClick(true); });
    menuItem1B_ = item("DISCONNECT", [this] { MenuItem1BClick(); });
    menuItem2A_ = item("LOG to file", [this] { logCommands_.MenuItem2AClick(); });
    menuItem2B_ = item("STOP logging", [this] { logCommands_.MenuItem2BClick(); });
    item("select/copy text", [this] { MenuItem3Click(); });
    QMenu* paste = popup_->addMenu("paste");
    // The submenu's own entry in the parent menu: hiding it hides the whole paste submenu.
    menuItem4A_ = paste->menuAction();
    menuItem4A1_ = paste->addAction("from clipboard");
    menuItem4A2_ = paste->addAction("from text file");
    connect(menuItem4A1_, &QAction::triggered, this, [this] { MenuItem4A1and2Click(false); });
    connect(menuItem4A2_, &QAction::triggered, this, [this] { MenuItem4A1and2Click(true); });
    menuItem4B_ = item("CANCEL paste", [this] { MenuItem4BClick(); });
    popup_->addSeparator();
    item("screen font", [this] { MenuItem5Click(); });

    static const char* const kColours[] = {"Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE", "swap B/W"};
    // The mark is an index from 0, the handler's argument counts from 1: WHITE is marked as 6 and
    // arrives as choice 7.
    menuItem6_ = RadioGroup(popup_->addMenu("font colour"), kColours, 6, [this](int c) { MenuItem6MultiClick(c); });
    static const char* const kDim[] = {"enabled", "bright #1", "bright #2"};
    // Subtracts 1 because BrightMode counts from 0: "enabled" arrives as 1 and is stored as 0.
    menuItem7_ = RadioGroup(popup_->addMenu("dimmable text"), kDim, 0, [this](int m) { MenuItem7MultiClick(m - 1); });
    item("palette editor", [this] { MenuItem8Click(); });
    popup_->addSeparator();

    QMenu* clear = popup_->addMenu("clear/reset");
    static const char* const kClear[] = {"graphics layer", "text layer", "ring buffer", "RESET terminal"};
    // The order of the captions must match the case numbers in MenuItem9MultiClick, which receives
    // k + 1.
    for (int k = 0; k < 4; ++k)
        connect(clear->addAction(kClear[k]), &QAction::triggered, this, [this, k] { MenuItem9MultiClick(k + 1); });
    static const char* const kDiag[] = {"off", "Rx Data -> console", "VT and GFX codes"};
    menuItem10_ = RadioGroup(popup_->addMenu("diagnostics"), kDiag, 0, [this](int k) { MenuItem10MultiClick(k); });
    item("exit", [this] { MenuItem11Click(); });
    popup_->addSeparator();
    popup_->addAction(QString("Vexilon64 %1").arg(kProgramVersion));
}

// Brings the menu in line with the terminal's present state. OpenPopupMenuAt calls it before each
// showing, so state changes need not touch the actions themselves.
void TForm1::PopupMenu1Popup() {
    const PopupMenuState m = PopupMenuRules(term_);
    menuItem1A_->setVisible(m.connectVisible);
    menuItem1B_->setVisible(m.disconnectVisible);
    menuItem2A_->setVisible(m.logToFileVisible);
    menuItem2B_->setVisible(m.stopLoggingVisible);
    menuItem4A_->setVisible(m.pasteVisible);
    menuItem4B_->setVisible(m.cancelPasteVisible);
    menuItem4A1_->setEnabled(m.pasteSourcesEnabled);
    menuItem4A2_->setEnabled(m.pasteSourcesEnabled);
    // Entry 0, "off", is left enabled, so it can be chosen in any state.
    menuItem10_[1]->setEnabled(m.diagnosticsChoicesEnabled);
    menuItem10_[2]->setEnabled(m.diagnosticsChoicesEnabled);
    MarkColourMenus();
}

void TForm1::OpenPopupMenuAt(const QPoint& globalPos) {
    // Cleared while the select/copy view is open; CloseSelectView sets it again.
    if (!popupEnabled_) return;
    PopupMenu1Popup();
    popup_->exec(globalPos);
}

void TForm1::OpenPopupMenuAtPointer() { OpenPopupMenuAt(QCursor::pos()); }

void TForm1::contextMenuEvent(QContextMenuEvent* e) {
    // Over the screen the right button is the mouse handler's to take.
    if (e->reason() == QContextMenuEvent::Mouse && panel1_->geometry().contains(e->pos())) return;
    OpenPopupMenuAt(e->globalPos());
}

// --------------------------------------------------------- select/copy view

void TForm1::MenuItem3Click() {
    // Covers the whole screen area with a text copy of it. The content is taken once, here, so
    // output arriving later does not disturb a selection.
    memo_->setGeometry(0, 0, term_.ScreenWidth(), term_.ScreenHeight());
    QFont f = panel1_->ScreenFont();
    // The panel's font may carry the attributes of text drawn last; the plain face keeps the copy
    // uniform.
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    memo_->setFont(f);
    QPalette p = memo_->palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Base, QColor(192, 192, 192));
    memo_->setPalette(p);
    memo_->setPlainText(CopyViewQString(CopyViewContent(term_.text)));
    popupEnabled_ = false;
    closeKeyDownInView_ = false;
    memo_->setEnabled(true);
    memo_->show();
    memo_->raise();
    // Focus comes after enabling and showing, as a disabled widget does not accept it.
    memo_->setFocus();
}

// isHidden rather than isVisible: a minimised window makes its children invisible, yet the view
// still counts as open.
bool TForm1::SelectViewShown() const { return !memo_->isHidden(); }

void TForm1::CloseSelectView() {
    memo_->clear();
    memo_->setEnabled(false);
    memo_->hide();
    // Back to the size BuildWidgets gave it; MenuItem3Click sizes it anew at each opening.
    memo_->resize(94, 90);
    popupEnabled_ = true;
}

// ------------------------------------------------------- paste and logging

void TForm1::MenuItem4A1and2Click(bool fromFile) {
    if (fromFile) {
        transfer_.paste.PasteFromFile();
    } else {
        transfer_.paste.PasteFromClipboard();
    }
    // Both sources, and MenuItem4BClick too, end with this call, so the timer's interval follows
    // the paste state after each change.
    SyncTimer3Interval();
}

void TForm1::MenuItem4BClick() {
    transfer_.paste.CancelPaste();
    SyncTimer3Interval();
}

void TForm1::PasteFromClipboard() { MenuItem4A1and2Click(false); }

void TForm1::CancelPaste() { MenuItem4BClick(); }

void TForm1::ToggleReceiveLog() { logCommands_.ToggleLog(); }

// ----------------------------------------------------------------- colours

void TForm1::MenuItem6MultiClick(int choice) {
    // Sets the mark itself, so it is right even when the call does not come from a click. The
    // choice must lie in 1 to 8, as it indexes the array unchecked.
    menuItem6_[static_cast<size_t>(choice - 1)]->setChecked(true);
    ApplyFontColourChoice(choice, term_.palette, term_.SwapBW, term_.text);
    // The choice works on the palette, so the frame is refilled in case entry 0 changed.
    FillShape1();
}

void TForm1::MarkColourMenus() {
    const PopupMenuState m = PopupMenuRules(term_);
    // Below 1 no colour matches, and the former mark stays. Otherwise the value counts from 1,
    // while brightModeChecked below is used as an index from 0.
    if (m.fontColourChecked >= 1) menuItem6_[static_cast<size_t>(m.fontColourChecked - 1)]->setChecked(true);
    menuItem7_[static_cast<size_t>(m.brightModeChecked)]->setChecked(true);
}

void TForm1::MenuItem8Click() {
    // Declared before the dialog, so it is destroyed after it; the form works on this model.
    PaletteEditorModel editor(term_.palette, term_.SwapBW);
    TForm2 form2(editor, this);
    // exec runs an event loop of its own, so timers and other events go on meanwhile. The flag
    // tells them a dialog is up and must be cleared on every way out.
    DialogOpen = true;
    form2.exec();
    // The result comes from the model, not from exec's return value; any result but Save skips the
    // commit.
    if (editor.Result() == EditorResult::Save) {
        CommitEditorPalette(editor, term_.palette, term_.SwapBW);
        FillShape1();
    }
    DialogOpen = false;
}

void TForm1::MenuItem7MultiClick(int mode) {
    menuItem7_[static_cast<size_t>(mode)]->setChecked(true);
    term_.text.BrightMode = mode;
}

// ------------------------------------------------------------ clear/reset

void TForm1::MenuItem9MultiClick(int item) {
    switch (item) {
        case 1:  // "graphics layer"
            term_.graphics.ClearGraphicsRect(0, 0, term_.ScreenWidth(), term_.ScreenHeight());
            term_.graphics.HideGraphicsLayer();
            break;
        case 2:  // "text layer"
            // Text cells count from 1, so this is the full 80 by 24 screen. The graphics call
            // above counts pixels from 0.
            term_.text.ClearRect(1, 1, 80, 24);
            break;
        case 3:  // "ring buffer"
            term_.rings.DiscardRx();
            break;
        case 4:  // "RESET terminal"
            term_.ResetTerminal(false);
            break;
        default:
            break;
    }
    // Runs after every choice, so a cleared layer shows without waiting for other output.
    panel1_->UpdateChanged();
}

void TForm1::MenuItem10MultiClick(int item) { menuItem10_[static_cast<size_t>(item - 1)]->setChecked(true); }

// Goes through the window's normal close handling, like its close box.
void TForm1::MenuItem11Click() { close(); }

}  // namespace vx
