// TerminalView: the widgets and their layout, and the panels over the
// screen (select/copy view, find bar, byte monitor, palette editor).
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "accessible_text.h"
#include "age_label.h"
#include "byte_monitor_window.h"
#include "find_bar.h"
#include "note_fit.h"
#include "palette_editor_dialog.h"
#include "screen_panel.h"
#include "start_hint.h"
#include "terminal_view.h"
#include "window_geometry.h"

namespace vx {

namespace {

// The screen frame: a rectangle in palette entry 0.
class FrameShape final : public QWidget {
public:
    using QWidget::QWidget;
    // Setting the colour already shown schedules no repaint, so PaintFrameColour can be called
    // after palette work without checking whether entry 0 changed.
    void SetColour(const QColor& c) {
        if (c == colour_) return;
        colour_ = c;
        update();
    }

protected:
    // The whole rectangle is filled, though the screen panel lies over its middle; what stays
    // visible is the margin that LayOut leaves around the panel.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_ = Qt::black;
};

// Left edge and width of the status fields, left to right.
constexpr int kLabelLeft[8] = {0, 173, 220, 268, 310, 382, 454, 532};
// Lefts and widths belong together by index: field 1 runs from 173 to 208, and field 2 starts at
// 220. A wider field has to fit the gap before the next left edge.
constexpr int kLabelWidth[8] = {161, 35, 35, 35, 65, 65, 65, 105};
// Same index order as labels_, StatusLineView::kFields and the two tables above; a field moved in
// one has to move in all of them.
constexpr const char* kStatusObjectNames[8] = {"CharKey",    "RxAge",   "TxAge",     "RxFill",
                                               "OnlineLamp", "LogLamp", "PasteSize", "ModemLines"};

constexpr const char* kSelectViewHint =
    " Select the text you want to copy using the mouse, \n"
    " then press control-C to copy it to the clipboard. \n"
    " When finished, press ENTER to exit this view. ";

// More marks than a view can show are not worth laying out.
constexpr size_t kMaxMarkedMatches = 5000;

// Sized in pixels, not points, so the result does not follow the display's DPI.
QFont PixelFont(const char* family, int pixels) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixels);
    return f;
}

int TextHeight(const QFont& f) { return QFontMetrics(f).height(); }

}  // namespace

// Siblings created later stack above earlier ones, so the order here matters: the frame first, the
// screen over it, then the labels and panels. Positions and fonts set here are provisional until
// LayOutStatusLine and LayOut run.
void TerminalView::BuildWidgets() {
    frameShape_ = new FrameShape(this);
    frameShape_->setObjectName("Frame");
    screen_ = new ScreenPanel(session_.Screen(), this);

    const QFont design = PixelFont("Monospace", 11);
    // statusShown_ records what the labels currently display. It starts from the same captions
    // that are written below, so later comparisons against it begin from the truth.
    statusShown_ = DesignStatusLine();
    for (int i = 0; i < 8; ++i) {
        const StatusLabel& d = statusShown_.labels[static_cast<size_t>(i)];
        const StatusField field = StatusLineView::kFields[static_cast<size_t>(i)];
        const QString name = BytesToText(kStatusFieldNames[static_cast<size_t>(i)]);
        QWidget* l = nullptr;
        // The two ages use AgeLabel, which is why labels_ holds plain QWidget pointers; code that
        // needs a QLabel must first know the field is not one of these two.
        if (field == StatusField::RxAge || field == StatusField::TxAge) {
            l = new AgeLabel(BytesToText(d.caption), this);
            MarkStatusField(l, name);
        } else {
            auto* label = new QLabel(this);
            MarkStatusField(label, name);
            label->setText(BytesToText(d.caption));
            label->setAlignment(Qt::AlignCenter);
            // Captions are never markup; Qt need not look for it at every write.
            label->setTextFormat(Qt::PlainText);
            l = label;
        }
        l->setObjectName(kStatusObjectNames[static_cast<size_t>(i)]);
        l->setFont(design);
        l->setGeometry(kLabelLeft[i], 0, kLabelWidth[i], 14);
        l->setToolTip(BytesToText(kStatusHints[static_cast<size_t>(i)]));
        labels_[static_cast<size_t>(i)] = l;
    }
    linkNote_ = new QLabel(this);
    linkNote_->setObjectName("LinkNote");
    MarkStatusField(linkNote_, BytesToText(kStatusNoteName));
    linkNote_->setFont(design);
    StyleStatusNote(linkNote_);
    linkNote_->hide();

    // Child of the screen panel, so its geometry is in the panel's coordinates: (0, 0) is the
    // screen's top left corner, not the view's.
    findBar_ = new FindBar(screen_);
    // Text and steps from the bar take the same path: change the session's find, then let
    // ShowFound bring the status, the select view and the screen in line with it.
    findBar_->onText = [this](const QString& text) {
        session_.Find().SetText(text.toStdString());
        ShowFound();
    };
    findBar_->Line()->onOlder = [this] {
        session_.Find().Older();
        ShowFound();
    };
    findBar_->Line()->onNewer = [this] {
        session_.Find().Newer();
        ShowFound();
    };
    findBar_->Line()->onClose = [this] {
        // Noted before the bar closes, because closing moves the focus and the release of Escape
        // then arrives at another widget.
        swallowRelease_ = Qt::Key_Escape;
        CloseFindBar();
    };
    selectView_ = new QPlainTextEdit(screen_);
    selectView_->setObjectName("SelectView");
    selectView_->setAccessibleName("select/copy text");
    selectView_->setReadOnly(true);
    selectView_->setFrameShape(QFrame::NoFrame);
    // Without wrapping, one line of the copied text stays one row, as on the screen.
    selectView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    selectView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    selectView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    selectView_->document()->setDocumentMargin(0);
    selectView_->setToolTip(QString::fromLatin1(kSelectViewHint));
    selectView_->setGeometry(0, 0, 94, 90);
    selectView_->setEnabled(false);
    selectView_->hide();

    // A sibling over the screen, not its child: nothing of it is the screen's.
    startHint_ = new StartHint(this);

    volumePanel_ = new QFrame(this);
    volumePanel_->setObjectName("VolumePanel");
    volumePanel_->setAccessibleName("bell volume");
    // The member is a plain QWidget pointer; the cast is valid because the object was created as a
    // QFrame just above.
    static_cast<QFrame*>(volumePanel_)->setFrameShape(QFrame::Panel);
    volumePanel_->setAutoFillBackground(true);
    volumeGauge_ = new QLabel(volumePanel_);
    volumeGauge_->setObjectName("VolumeGauge");
    volumeGauge_->setAlignment(Qt::AlignCenter);
}

// ------------------------------------------------------------------ layout

void TerminalView::TakeScreenFont(const ScreenFontSpec& font, bool startOver) {
    screenFont_ = font;
    const QFont resolved = ResolveScreenFont(font);
    // One measurement serves both the session and the panel. If they were given different cells,
    // the terminal's picture and the widget's size would disagree.
    const QSize cell = vx::MeasureCell(resolved);
    if (startOver) {
        session_.Screen().ChangeFont(cell.width(), cell.height());
    } else {
        session_.Screen().SetCellSize(cell.width(), cell.height());
    }
    screen_->SetScreenFont(resolved, cell.width(), cell.height());
}

void TerminalView::SetScreenFont(const ScreenFontSpec& font) { TakeScreenFont(font, false); }

// Has to run before SizeAtZoom and LayOut, since both measure the height of labelFont_, which is
// chosen here. The fields keep their fixed lefts and widths; their height now comes from the font.
void TerminalView::LayOutStatusLine() {
    labelFont_ = StatusLineFont();
    const int labelHeight = TextHeight(labelFont_);
    for (int i = 0; i < 8; ++i) {
        QWidget* l = labels_[static_cast<size_t>(i)];
        l->setFont(labelFont_);
        l->setGeometry(kLabelLeft[i] + 2, 2, kLabelWidth[i], labelHeight);
    }
    // The note's own line, under the fields, from the left edge.
    linkNote_->setFont(labelFont_);
    linkNoteWidth_ = kLabelWidth[1];
    linkNote_->setGeometry(kLabelLeft[0] + 2, NoteLineTop(labelHeight), linkNoteWidth_, labelHeight);
    QFont big("Courier New");
    big.setPointSize(16);
    volumeGauge_->setFont(big);

    PaintFrameColour();
    // The lamp colours of the design status line.
    for (StatusField f : StatusLineView::kFields) ApplyStatusColour(f, statusShown_.Label(f).colour);
}

// Independent of the status line's font, unlike SizeAtZoom. With a cell of 8 by 16 at zoom 2, for
// example, a column takes 16 pixels and a row 32.
QSize TerminalView::ScreenSizeAtZoom(int zoom) {
    const ScreenFacet& view = session_.Screen();
    return {TextSurface::kCols * view.CellWidth() * zoom, TextSurface::kRows * view.CellHeight() * zoom};
}

QSize TerminalView::SizeAtZoom(int zoom) {
    const ScreenFacet& view = session_.Screen();
    const ClientSize client =
        WindowClientSize(TextHeight(labelFont_), view.CellWidth() * zoom, view.CellHeight() * zoom);
    return {client.width, client.height};
}

// The zoom goes to the panel first, because the sizes below are read back from it. The frame is
// one margin larger on each side, and the screen is moved in by that margin.
void TerminalView::LayOut(int zoom) {
    screen_->SetZoom(zoom);
    const int labelHeight = TextHeight(labelFont_);
    frameShape_->setGeometry(0, FrameTop(labelHeight), screen_->width() + 2 * kFrameMargin,
                             screen_->height() + 2 * kFrameMargin);
    screen_->move(frameShape_->x() + kFrameMargin, frameShape_->y() + kFrameMargin);
    QLabel* picture = screen_->FocusPictureLabel();
    // Kept in the top right corner: the x position is the screen's width less the picture's own.
    if (!picture->isHidden()) picture->move(screen_->width() - picture->width(), 0);
    if (findBar_->isVisible()) findBar_->setGeometry(0, 0, screen_->width(), findBar_->sizeHint().height());
    if (SelectViewShown()) selectView_->setGeometry(screen_->rect());
    PlaceCursorBlock();
    // Uses the zoom the panel reports rather than the argument, so the view's size matches what
    // the panel holds.
    resize(SizeAtZoom(screen_->Zoom()));
}

void TerminalView::HideCursorBlock() {
    QLabel* block = screen_->CursorBlockLabel();
    block->hide();
    block->move(0, 0);
}

void TerminalView::ChangeScreenFont(const ScreenFontSpec& font) {
    TakeScreenFont(font, true);
    // Moved even while hidden, unlike in LayOut, so the picture is already in the corner of the
    // resized screen when it is next shown.
    screen_->FocusPictureLabel()->move(screen_->width() - screen_->FocusPictureLabel()->width(), 0);
}

void TerminalView::PaintFrameColour() {
    const Rgb c = session_.Screen().Colours().RgbAt(0);
    // fromRgb ignores the alpha bits and gives an opaque colour, so a value holding just red,
    // green and blue is enough.
    static_cast<FrameShape*>(frameShape_)->SetColour(QColor::fromRgb(static_cast<QRgb>(c)));
}

// --------------------------------------------------------- select/copy view

void TerminalView::ShowSelectView() {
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
    // Stays off until CloseSelectView turns it on again; the two methods must remain a pair.
    popupEnabled_ = false;
    closeKeyDownInView_ = false;
    // Enabling comes before setFocus at the end, because a disabled widget cannot take the
    // keyboard focus.
    selectView_->setEnabled(true);
    selectView_->show();
    selectView_->raise();
    selectView_->setFocus();
}

// isHidden() reflects the view's own hide and show calls, so the answer stays true while the view
// is open but the window itself is not visible.
bool TerminalView::SelectViewShown() const { return !selectView_->isHidden(); }

// Drops the copied text as well; ShowSelectView takes a new copy at each opening, so nothing has
// to be kept in step meanwhile.
void TerminalView::CloseSelectView() {
    selectView_->clear();
    selectView_->setEnabled(false);
    selectView_->hide();
    selectView_->resize(94, 90);
    popupEnabled_ = true;
}

// ----------------------------------------------------------------- colours

void TerminalView::ChooseFontColour(int choice) {
    session_.Screen().ChooseFontColour(choice);
    PaintFrameColour();
}

// exec() blocks here in an event loop of its own, so timers and arrivals are still served while
// the dialog is open. The model is committed to the session on Save; any other result leaves it
// uncommitted.
void TerminalView::OpenPaletteEditor() {
    PaletteEditorModel editor = session_.Screen().NewPaletteEditor();
    PaletteEditorDialog palette_editor_dialog(editor, window());
    dialogOpen_ = true;
    palette_editor_dialog.exec();
    ReturnKeysTo(window());
    if (editor.Result() == EditorResult::Save) {
        session_.Screen().CommitPaletteEditor(editor);
        PaintFrameColour();
    }
    dialogOpen_ = false;
}

// ------------------------------------------------------------ clear/reset

void TerminalView::ClearCommand(ClearItem item) {
    switch (item) {
        case ClearItem::GraphicsLayer: session_.Commands().ClearGraphics(); break;
        case ClearItem::TextLayer: session_.Commands().ClearText(); break;
        case ClearItem::RingBuffer: session_.Commands().DiscardReceived(); break;
        case ClearItem::ResetTerminal: session_.Commands().Reset(); break;
    }
    // Goes straight to the panel instead of through RefreshScreen, so the result of the command is
    // not held back by the refresh interval.
    screen_->UpdateChanged();
}

// -------------------------------------------------------------------- find

void TerminalView::OpenFindBar() {
    session_.Find().Open();
    screen_->SetFind(&session_.Find());
    const int h = findBar_->sizeHint().height();
    findBar_->setGeometry(0, 0, screen_->width(), h);
    findBar_->Start();
    // Marks left from an earlier search go now; ShowFound sets new ones once there is something to
    // find.
    if (SelectViewShown()) selectView_->setExtraSelections({});
}

// The session's find is closed before the final refresh, so that the screen is redrawn in the
// closed state. The keys go to the select view if it is open, otherwise to the window.
void TerminalView::CloseFindBar() {
    session_.Find().Close();
    findBar_->hide();
    if (SelectViewShown()) {
        selectView_->setExtraSelections({});
        selectView_->setFocus();
    } else {
        // The keys are the terminal's again, which takes them at the window.
        window()->setFocus();
    }
    RefreshScreen();
}

void TerminalView::ShowFound() {
    const QString status = QString::fromStdString(session_.Find().Status());
    findBar_->ShowStatus(status);
    // An empty status is not passed on as a note, though the bar itself is still given it.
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
        // The limit counts matches looked at, including those skipped below. Matches past it get
        // no mark, but the current one is still selected further down.
        for (size_t k = 0; k < matches.size() && k < kMaxMarkedMatches; ++k) {
            // The line has left the history. Without this test the unsigned subtraction below
            // would wrap round to a huge number.
            if (matches[k].line < first) continue;
            const QTextBlock block = doc->findBlockByNumber(static_cast<int>(matches[k].line - first));
            // The view's text was copied when it opened, so a match may have no block there or
            // reach past its end. length() counts the block's separator too: 80 characters give
            // 81.
            if (!block.isValid() || matches[k].col + matches[k].length > block.length()) continue;
            QTextCursor c(block);
            // The first setPosition moves cursor and anchor together; the second, with KeepAnchor,
            // moves the cursor alone and so spans the match.
            c.setPosition(block.position() + matches[k].col);
            c.setPosition(block.position() + matches[k].col + matches[k].length, QTextCursor::KeepAnchor);
            marks.append({c, found});
        }
        // Replaces the whole earlier set, so an empty list also clears the old marks.
        selectView_->setExtraSelections(marks);
        // This place is already in the view's own line numbers, so first is not subtracted again.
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

void TerminalView::ShowByteMonitor(bool shown) {
    if (!shown) {
        session_.Monitor().Close();
        // The window is hidden, not destroyed, so a later opening reuses it and does not place it
        // anew.
        if (monitorWindow_) monitorWindow_->hide();
        return;
    }
    session_.Monitor().Open();
    if (!monitorWindow_) {
        monitorWindow_ = std::make_unique<ByteMonitorWindow>(session_);
        // Closing the window itself must also close the session's monitor, just as the menu's way
        // through this method does.
        monitorWindow_->onClosed = [this] { session_.Monitor().Close(); };
        monitorWindow_->PlaceBeside(*window());
    }
    // Filled before it is shown, so a reopened window does not first appear with its old contents.
    monitorWindow_->RefreshNow();
    monitorWindow_->show();
    monitorWindow_->raise();
}

}  // namespace vx
