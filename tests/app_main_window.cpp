// The main window on the offscreen platform, without the worker threads.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHelpEvent>
#include <QToolTip>
#include <QTimer>
#include <functional>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/session_probe.h"
#include "support/view_probe.h"
#include "support/app_support.h"
#include "input/hot_key_texts.h"
#include "main_window.h"
#include "settings/config_file.h"
#include "graphics/palette_file.h"
#include "screen_panel.h"
#include "screen_renderer.h"
#include "terminal/popup_menu_model.h"
#include "version.h"
#include "find_bar.h"
#include "terminal/history_find.h"
#include <QTextBlock>

namespace vx {
namespace {

using test::App;
using test::SessionProbe;
using test::ViewProbe;

// Runs the main window without its worker threads: tests feed bytes into the session, call the
// timer ticks by hand and read the result from the widgets, a snapshot or the bytes sent. Drawing
// is checked by comparing the panel's picture, updated from damage, with one composed afresh from
// the same terminal state. Calls that open a modal dialog or a message box block, so the answer is
// queued beforehand. Start-up and shutdown read and write a configuration under the fixture's own
// folder, which lets a second window in the same test check what the first one saved. The find
// bar's tests build on the same fixture.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() { App(); }

    // The options come by value and are moved on from that copy, so a test can change its own set
    // and make a second window from it. Threads are off whatever the caller set.
    std::unique_ptr<MainWindow> Make(MainWindow::Options o = {}) {
        o.startThreads = false;
        return std::make_unique<MainWindow>(std::move(o));
    }
    // The bytes take effect before this returns, so a snapshot straight afterwards shows them.
    // Arrive, used by the backlog tests, only queues bytes for a later tick.
    static void Feed(MainWindow& f, std::string_view bytes) { SessionProbe::Feed(f.View().TerminalSession(), bytes); }
    static TerminalSnapshot Snap(MainWindow& f) { return SessionProbe::Snapshot(f.View().TerminalSession()); }
    // The renderer the replay tool uses, at the session's cell size.
    static ScreenRenderer Renderer(MainWindow& f) {
        // A new renderer for each call carries over nothing from earlier pictures, so a row the
        // panel failed to redraw shows up as a difference.
        const ScreenFacet& s = f.View().TerminalSession().Screen();
        return ScreenRenderer(f.View().Screen()->ScreenFont(), s.CellWidth(), s.CellHeight());
    }
    // What the replay tool renders for the terminal's present state.
    static QImage Reference(MainWindow& f) {
        const ScreenFacet& s = f.View().TerminalSession().Screen();
        return Renderer(f).Compose(s.Surface(), s.Graphics());
    }
    static QImage ReferenceView(MainWindow& f) {
        const ScreenFacet& s = f.View().TerminalSession().Screen();
        // Takes the scroll position into account, where Compose draws the live screen. With the
        // view at the live screen the two give the same picture.
        return Renderer(f).ComposeView(s.Surface(), s.HistoryView(), s.Graphics());
    }
    static QSize Cell(MainWindow& f) {
        return {f.View().TerminalSession().Screen().CellWidth(), f.View().TerminalSession().Screen().CellHeight()};
    }
    // Sends one half of a keystroke to the window itself. Press and release are separate because
    // some behaviour hangs on a release whose press went elsewhere.
    static void Key(MainWindow& f, QEvent::Type type, int key, const QString& text = {}) {
        QKeyEvent e(type, key, Qt::NoModifier, text);
        QApplication::sendEvent(&f, &e);
    }

    // Outlives the windows, which are locals of the tests, so its file is still there for the
    // second start.
    test::ConfigHome home;
};

// The menu as text: items by caption, "-" for separators, submenus in [].
std::string MenuOutline(const QMenu* menu) {
    // Builds for example "CONNECT | - | paste [from clipboard | from text file]": the bar stands
    // between entries only, and a submenu follows its own caption.
    std::string s;
    for (const QAction* a : menu->actions()) {
        if (!s.empty()) s += " | ";
        if (a->isSeparator()) {
            s += "-";
            continue;
        }
        // As shown: a mnemonic's marker is no character of the caption.
        s += QString(a->text()).remove('&').toStdString();
        if (a->menu()) s += " [" + MenuOutline(a->menu()) + "]";
    }
    return s;
}

using test::FindAction;

TEST_F(MainWindowTest, LayoutFollowsTheDefaultFont) {
    auto f = Make();
    EXPECT_EQ(f->ScreenFont().name, "Terminal");
    EXPECT_EQ(f->ScreenFont().size, 9);
    ASSERT_EQ(Cell(*f), QSize(8, 16));
    // The labels' height depends on the installed font, so it is measured and the vertical
    // positions are derived from it.
    const int labelHeight = ViewProbe::StatusWidget(f->View(), StatusField::CharKey)->height();
    // The status line, the note's line under it, then the framed screen.
    EXPECT_EQ(ViewProbe::LinkNote(f->View())->geometry().top(), labelHeight + 4);
    // With labels 14 high, the note starts at 18 and the screen at 2 × 14 + 8 = 36.
    EXPECT_EQ(f->View().Screen()->geometry(), QRect(2, 2 * labelHeight + 8, 640, 384));
    // The same 14 give 28 + 6 + 388 = 422, which is the screen's top 36 plus 384 rows of pixels
    // and a border of 2. The width is 640 with 2 on each side.
    EXPECT_EQ(f->size(), QSize(644, 2 * labelHeight + 6 + 388));
    // Equal limits keep the user from resizing the window; its size follows from the cell.
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    const int lefts[8] = {2, 175, 222, 270, 312, 384, 456, 534};
    const int widths[8] = {161, 35, 35, 35, 65, 65, 65, 105};
    // The status fields count from 1, the two arrays from 0.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(ViewProbe::StatusWidget(f->View(), StatusField(n))->geometry(),
                  QRect(lefts[n - 1], 2, widths[n - 1], labelHeight))
            << n;
        EXPECT_EQ(ViewProbe::StatusWidget(f->View(), StatusField(n))->font().family(), "Courier New") << n;
        // Trimmed first, because a tooltip may have blanks around its text, as the one checked
        // next does.
        EXPECT_FALSE(ViewProbe::StatusWidget(f->View(), StatusField(n))->toolTip().trimmed().isEmpty()) << n;
    }
    EXPECT_EQ(ViewProbe::StatusWidget(f->View(), StatusField::RxAge)->toolTip(), " time since last Rx ");
    EXPECT_EQ(f->View().Screen()->CursorBlockLabel()->size(), QSize(8, 16));
}

TEST_F(MainWindowTest, TimersStartAtTheFirstActivationOnly) {
    auto f = Make();
    EXPECT_DOUBLE_EQ(f->windowOpacity(), 0.0);
    EXPECT_FALSE(ViewProbe::ReceiveTimer(f->View()).isActive());
    EXPECT_FALSE(ViewProbe::TransferTimer(f->View()).isActive());
    EXPECT_FALSE(ViewProbe::ErrorTimer(f->View()).isActive());
    // The intervals are set when the window is made; only the start waits for the activation.
    EXPECT_EQ(ViewProbe::ReceiveTimer(f->View()).interval(), 15);
    EXPECT_EQ(ViewProbe::TransferTimer(f->View()).interval(), 300);
    EXPECT_EQ(ViewProbe::ErrorTimer(f->View()).interval(), 300);

    f->OnActivated();
    EXPECT_TRUE(ViewProbe::ReceiveTimer(f->View()).isActive());
    // The other two rest until they have work: a paste, an error to show.
    EXPECT_FALSE(ViewProbe::TransferTimer(f->View()).isActive());
    EXPECT_FALSE(ViewProbe::ErrorTimer(f->View()).isActive());
    SessionProbe::SetPaste(f->View().TerminalSession(), "x\r", 2, 1);
    SessionProbe::PostError(f->View().TerminalSession(), kErrorMissingDigit);
    // The receive tick looks for work and starts the other two timers: the paste set above wakes
    // the transfer timer, the posted error the error timer.
    ViewProbe::ReceiveTick(f->View());
    EXPECT_TRUE(ViewProbe::TransferTimer(f->View()).isActive());
    EXPECT_EQ(ViewProbe::TransferTimer(f->View()).interval(), 300);
    EXPECT_TRUE(ViewProbe::ErrorTimer(f->View()).isActive());
    // (Its tick would show the message; with the slot emptied it stops.)
    SessionProbe::ClearError(f->View().TerminalSession());
    ViewProbe::ErrorTick(f->View());
    EXPECT_FALSE(ViewProbe::ErrorTimer(f->View()).isActive());
    SessionProbe::DropPaste(f->View().TerminalSession());
    // With the paste gone the tick finds nothing to do and stops its own timer.
    ViewProbe::TransferTick(f->View());
    EXPECT_FALSE(ViewProbe::TransferTimer(f->View()).isActive());
    EXPECT_TRUE(ViewProbe::KeysHere(f->View()));
    EXPECT_TRUE(ViewProbe::VolumePanel(f->View())->isHidden());

    // Coming back later restamps nothing.
    SessionProbe::SetReceivedAt(f->View().TerminalSession(), 5);
    f->OnDeactivated();
    EXPECT_FALSE(ViewProbe::KeysHere(f->View()));
    // The stamp of 5 is a marker: had this second activation stamped the time again, as a first
    // one may, the value would be lost.
    f->OnActivated();
    EXPECT_EQ(f->View().TerminalSession().Link().Status().RxStamp.load(), 5);
}

TEST_F(MainWindowTest, FirstTickSetsTheOfflineCaption) {
    auto f = Make();
    EXPECT_EQ(f->windowTitle(), "Vexilon64");
    f->OnActivated();
    // The caption is written by the tick, not by the activation, so the bare program name stands
    // until here.
    ViewProbe::ReceiveTick(f->View());
    EXPECT_EQ(f->windowTitle().toStdString(), WindowTick::OfflineCaption());
    EXPECT_EQ(f->View().HostSeam().ApplicationTitle(), "offline");
}

TEST_F(MainWindowTest, ScreenRedrawnFromDamageMatchesTheFullRender) {
    auto f = Make();
    ScreenPanel* p = f->View().Screen();
    // The steps build on one another, so each redraw starts from the picture the step before left.
    // A row missed once stays wrong and is caught then or later. They cover attributes, a scroll
    // region, graphics under and over text, a full clear, and scrolling in both directions.
    const char* steps[] = {
        "READY\r\n\033[1;33mbold yellow\033[0m and \033[7mreverse\033[0m\r\n",
        "\033[10;5Hpositioned\033[3;20r\033[20;1H\r\nscrolled\r\n\r\n\r\n",
        "\x10LINE 0 0 639 383\r\n\x10INK 0 255 0 3\r\n\x10"
        "ARC 100 100 300 300 0 270\r\n",
        "text under the graphics\r\n\033[2;1H\033[K",
        "\x10SCROLL 0 0 639 383 0 -16\r\n\033[r\033[24;1H\r\n\r\n",
        "\033[2J",
        // Scrolls by one and by many lines in one refresh, up and down: rows
        // that moved are copied, the rest drawn.
        "\033[24;1Hone\r\ntwo\r\n",
        "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\nm\r\n",
        "\033[5;10r\033[5;1H\033M\033Mdown\033[r\033[1;1H\033M",
        "\033[12;1H\033[3L\033[2M\033[32mgreen\r\n\r\n\r\n",
    };
    for (const char* step : steps) {
        Feed(*f, step);
        // Has to be asked before ScreenImage(), which brings the picture up to date and clears the
        // flag.
        EXPECT_TRUE(p->NeedsRepaint()) << step;
        const QImage shown = p->ScreenImage();
        EXPECT_FALSE(p->NeedsRepaint());
        EXPECT_TRUE(shown == Reference(*f)) << "after: " << step;
    }
    // Clearing the layer from the menu must mark damage just as output from the device does; no
    // bytes are fed here.
    f->View().ClearCommand(TerminalView::ClearItem::GraphicsLayer);
    EXPECT_TRUE(p->ScreenImage() == Reference(*f));
    EXPECT_FALSE(Snap(*f).graphicsVisible);
}

// Started without a port, the empty screen says what to do until the first
// connect or the first character on it; the hint is a widget of its own,
// so the screen's picture and text stay the terminal's all the while.
TEST_F(MainWindowTest, StartHintOverTheEmptyScreenUntilTheFirstConnectOrCharacter) {
    auto hintOf = [](MainWindow& f) { return f.findChild<QLabel*>("StartHint"); };
    {
        auto f = Make();
        f->OnActivated();
        QLabel* hint = hintOf(*f);
        ASSERT_NE(hint, nullptr);
        // Asked relative to the window, because the window is never shown here and isVisible()
        // would be false for every child.
        EXPECT_TRUE(hint->isVisibleTo(f.get()));
        // As a child of the panel the hint would become part of what is grabbed or painted with
        // the screen.
        EXPECT_NE(hint->parentWidget(), f->View().Screen());
        EXPECT_TRUE(f->View().Screen()->geometry().contains(hint->geometry()));
        EXPECT_TRUE(hint->text().contains("Alt+M")) << hint->text().toStdString();
        EXPECT_TRUE(hint->text().contains("opens the connect dialog")) << hint->text().toStdString();
        EXPECT_TRUE(f->View().Screen()->ScreenImage() == Reference(*f));
        // Typing offline echoes onto the screen: the hint goes, for good.
        Feed(*f, "10 PRINT\r\n");
        // Feeding alone leaves the hint where it is; the window decides on it when the timers are
        // brought in line with the session.
        f->View().SyncTimers();
        EXPECT_FALSE(hint->isVisibleTo(f.get()));
        // The screen is empty again, but the hint does not return: it depends on whether anything
        // was ever written, not on what is there now.
        Feed(*f, "\033[2J");
        f->View().SyncTimers();
        EXPECT_FALSE(hint->isVisibleTo(f.get()));
    }
    {
        // The last port is named; coming online removes the hint.
        auto f = Make();
        // Before the activation, so that the text shown from then on can name the port.
        SessionProbe::RememberLast(f->View().TerminalSession(), "/dev/ttyACM0", 115200);
        f->OnActivated();
        QLabel* hint = hintOf(*f);
        EXPECT_TRUE(hint->text().contains("the last port: /dev/ttyACM0 at 115200")) << hint->text().toStdString();
        EXPECT_TRUE(hint->isVisibleTo(f.get()));
        SessionProbe::GoOnline(f->View().TerminalSession());
        f->View().SyncTimers();
        EXPECT_FALSE(hint->isVisibleTo(f.get()));
        // Going offline again does not bring the hint back either, as a first connection has been
        // made.
        SessionProbe::GoOffline(f->View().TerminalSession());
        f->View().SyncTimers();
        EXPECT_FALSE(hint->isVisibleTo(f.get()));
    }
    {
        // Told a port on the command line: no hint at all.
        MainWindow::Options o;
        o.connect = Connection{"/nonexistent/ttyX", 9600, "8-N-1", FlowControl::None};
        auto f = Make(o);
        // With auto reconnect a missing port is waited for. Without it the failed open would raise
        // an error that has no place in this test.
        f->View().TerminalSession().Link().SetAutoReconnect(true);
        f->OnActivated();
        EXPECT_FALSE(hintOf(*f)->isVisibleTo(f.get()));
    }
}

TEST_F(MainWindowTest, ScrolledBackViewMatchesTheReplaysPicture) {
    auto f = Make();
    ScreenPanel* p = f->View().Screen();
    Session& s = f->View().TerminalSession();
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += "\033[3" + std::to_string(i % 8) + "m" + std::to_string(i) + " PRINT\r\n";
    Feed(*f, lines + "\x10LINE 0 0 639 383\r\n");
    (void)p->ScreenImage();
    // ScrollView goes back for positive counts and forward for negative ones. The steps run in
    // order and each depends on the position the one before it left.
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"a page back", [&] { s.History().ScrollView(24); }},
        {"three lines forward", [&] { s.History().ScrollView(-3); }},
        {"lines arrive under the view", [&] { Feed(*f, "more\r\nand more\r\n"); }},
        {"the live rows below the history change",
         [&] {
             // 24 back, 3 forward and 15 forward leave 6 lines back, plus any the view gained when
             // the two lines arrived. The view is then part history, part live screen, so a change
             // to live row 1 must be redrawn further down in the view.
             s.History().ScrollView(-15);
             Feed(*f, "\033[1;1Hchanged");
         }},
        {"the oldest row", [&] { SessionProbe::ViewOldest(s); }},
        {"the live screen, graphics over it again", [&] { SessionProbe::ViewLive(s); }},
    };
    for (const auto& step : steps) {
        step.step();
        EXPECT_TRUE(p->NeedsRepaint()) << step.name;
        const QImage shown = p->ScreenImage();
        EXPECT_FALSE(p->NeedsRepaint()) << step.name;
        EXPECT_TRUE(shown == ReferenceView(*f)) << step.name;
    }
    // Back at the live screen the plain picture, graphics included, has to match too.
    EXPECT_TRUE(p->ScreenImage() == Reference(*f));
}

// A nearly full receive buffer suspends the drawing: the screen waits, and
// once the backlog is worked off it shows what the device wrote, as a
// terminal that never fell behind shows it.
TEST_F(MainWindowTest, TextWrittenUnderABacklogIsOnTheScreenOnceItIsWorkedOff) {
    auto f = Make();
    f->show();
    f->OnActivated();
    std::string bytes;
    // Lines are added until the text is at least 261000 bytes long, enough for one tick to find
    // the buffer nearly full. The check below makes sure that it still fits the ring.
    for (int i = 0; bytes.size() < 261000; ++i) bytes += "line " + std::to_string(i) + " of the backlog\r\n";
    // The clear wipes all the backlog, so the final picture depends on these last bytes alone.
    // They were received while drawing was suspended, which is the case in question.
    bytes += "\033[2J\033[H\033[1;33mthe last screen\033[0m\r\n\033[10;5H\263\304 written under the backlog";
    ASSERT_LT(bytes.size(), static_cast<size_t>(ByteRings::kRxSize));
    SessionProbe::Arrive(f->View().TerminalSession(), bytes);

    ViewProbe::ReceiveTick(f->View());
    ASSERT_TRUE(f->View().TerminalSession().Screen().DrawSuspended());
    EXPECT_TRUE(f->View().Screen()->NeedsRepaint()) << "the screen is not redrawn while the drawing is suspended";
    // Up to 20 ticks, ending early once drawing has resumed and no byte waits. The limit turns a
    // backlog that never drains into a failed check instead of an endless loop.
    for (int i = 0; i < 20 && (f->View().TerminalSession().Screen().DrawSuspended() ||
                               f->View().TerminalSession().Bytes().ReceivedWaiting() > 0);
         ++i) {
        // Sleeping does not run the event loop, so the window's own timers stay silent and each
        // round is exactly one tick.
        QThread::msleep(16);
        ViewProbe::ReceiveTick(f->View());
    }
    ASSERT_FALSE(f->View().TerminalSession().Screen().DrawSuspended());

    ManualClock clock;
    Host quiet;
    // A second terminal that gets the same bytes one by one with no buffer between, and so never
    // falls behind.
    Terminal steady(clock, quiet);
    // The cast matters where char is signed: the byte \263 would otherwise arrive as a negative
    // number.
    for (char c : bytes) steady.pump.Receive(static_cast<uint8_t>(c));
    EXPECT_TRUE(f->View().Screen()->ScreenImage() == Renderer(*f).Compose(steady.surface, steady.graphics));
}

// The history keys move the view at once: the screen is brought up to date
// in the key's own event, not at the next tick, which may be 100 ms away.
TEST_F(MainWindowTest, HistoryKeysShowTheirViewWithoutWaitingForATick) {
    auto f = Make();
    f->show();
    f->OnActivated();
    std::string lines;
    for (int i = 1; i <= 80; ++i) lines += "\033[3" + std::to_string(i % 8) + "m" + std::to_string(i) + " PRINT\r\n";
    Feed(*f, lines);
    ViewProbe::ReceiveTick(f->View());
    const struct {
        const char* name;
        int key;
        int back;
    } steps[] = {
        {"Shift+Page Up", Qt::Key_PageUp, 24},
        {"Shift+Page Up again", Qt::Key_PageUp, 48},
        {"Shift+Page Down", Qt::Key_PageDown, 24},
        {"Shift+Home", Qt::Key_Home, f->View().TerminalSession().History().Size()},
        {"Shift+End", Qt::Key_End, 0},
    };
    for (const auto& s : steps) {
        // Each step after a quiet spell, as a hand presses keys.
        QThread::msleep(31);
        QKeyEvent down(QEvent::KeyPress, s.key, Qt::ShiftModifier);
        QApplication::sendEvent(f.get(), &down);
        EXPECT_EQ(f->View().TerminalSession().Screen().HistoryView().ViewBack(), s.back) << s.name;
        // Asked before ScreenImage() below, which would itself bring the picture up to date and
        // hide a missing refresh.
        EXPECT_FALSE(f->View().Screen()->NeedsRepaint()) << s.name << ": the view waits for a tick";
        // The cursor belongs to the live screen, so its block goes while the view is anywhere in
        // the history.
        EXPECT_EQ(f->View().Screen()->CursorBlockShown(), s.back == 0) << s.name;
        EXPECT_TRUE(f->View().Screen()->ScreenImage() == ReferenceView(*f)) << s.name;
        QKeyEvent up(QEvent::KeyRelease, s.key, Qt::ShiftModifier);
        QApplication::sendEvent(f.get(), &up);
    }
    // Shift goes up too: the next window reads the keyboard's state, which
    // Qt takes from the last key press.
    QKeyEvent shiftUp(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    QApplication::sendEvent(f.get(), &shiftUp);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Qt takes a filter away when its object is destroyed, so a counter on the stack needs no
    // removal.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // False lets the event go on to the widget, which is painted as usual; the counter only
        // watches.
        return false;
    }
};

TEST_F(MainWindowTest, WhileTheScreenWaitsForItsRefreshTheStatusLineIsWrittenButPaintedWithIt) {
    auto f = Make();
    f->show();
    f->OnActivated();
    // The activation drew the first screen; the next refresh may come 30 ms later.
    QThread::msleep(31);
    PaintCounter label1(ViewProbe::StatusWidget(f->View(), StatusField::CharKey));
    Feed(*f, "a");
    ViewProbe::ReceiveTick(f->View());
    // A label that changes asks for a repaint, which Qt delivers from the event loop. Without this
    // the counter would not move.
    QCoreApplication::processEvents();
    ASSERT_FALSE(f->View().Screen()->NeedsRepaint());
    // The baseline: from here on the count must stand still until the screen is refreshed too.
    const int painted = label1.count;
    EXPECT_GT(painted, 0);

    // Comes well within 30 ms of the last refresh, so the tick reads the byte but puts the drawing
    // off.
    Feed(*f, "b");
    ViewProbe::ReceiveTick(f->View());
    // On a slow machine the two ticks can lie further apart. The screen is then refreshed at once
    // and there is no waiting state to check.
    if (!f->View().Screen()->NeedsRepaint()) GTEST_SKIP() << "the two ticks came 30 ms apart: the screen was refreshed";
    // The text is already the new one: 62 is 'b' in hex, and after "ab" the cursor is in column 3.
    EXPECT_EQ(ViewProbe::StatusText(f->View(), StatusField::CharKey), "62 row=01 col=03 key=00");
    QCoreApplication::processEvents();
    EXPECT_EQ(label1.count, painted);

    // Past the 30 ms the next tick may draw, and the status line is painted along with the screen.
    QThread::msleep(31);
    ViewProbe::ReceiveTick(f->View());
    QCoreApplication::processEvents();
    EXPECT_FALSE(f->View().Screen()->NeedsRepaint());
    EXPECT_GT(label1.count, painted);
}

TEST_F(MainWindowTest, CursorBlockFollowsTheCursor) {
    auto f = Make();
    f->OnActivated();
    Feed(*f, "\033[5;10H");
    ViewProbe::ReceiveTick(f->View());
    QLabel* block = f->View().Screen()->CursorBlockLabel();
    // Rows and columns count from 1, pixels from 0: column 10 gives 9 × 8 = 72, row 5 gives 4 × 16
    // = 64.
    EXPECT_EQ(block->pos(), QPoint(9 * 8, 4 * 16));
    EXPECT_TRUE(f->View().Screen()->CursorBlockShown());
    EXPECT_EQ(block->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(block->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // The pending-wrap column shows in column 80.
    Feed(*f, "\033[7;80Hx");
    ViewProbe::ReceiveTick(f->View());
    // After a character in column 80 the cursor waits there for the wrap. The block stays at 79 ×
    // 8 = 632 and does not leave the screen or move down.
    EXPECT_EQ(block->pos(), QPoint(79 * 8, 6 * 16));

    // The cursor is hidden and moved in one go; the block has to disappear, not just follow.
    Feed(*f, "\033[?25l\033[1;1H");
    ViewProbe::ReceiveTick(f->View());
    EXPECT_FALSE(f->View().Screen()->CursorBlockShown());
}

TEST_F(MainWindowTest, FocusPictureWhileInactiveOrInADialog) {
    auto f = Make();
    QLabel* picture = f->View().Screen()->FocusPictureLabel();
    EXPECT_EQ(picture->size(), QSize(150, 150));
    f->OnActivated();
    f->View().UpdateFocusPicture();
    EXPECT_TRUE(picture->isHidden());

    f->OnDeactivated();
    f->View().UpdateFocusPicture();
    EXPECT_FALSE(picture->isHidden());
    // Top right corner: 640 - 150 = 490, so the picture covers columns 490 to 639.
    EXPECT_EQ(picture->pos(), QPoint(640 - 150, 0));
    // Hovering it says what it means, though the mouse goes through it.
    const auto hover = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, f->View().Screen()->mapToGlobal(at));
        QApplication::sendEvent(f->View().Screen(), &help);
        // An ignored help event means no tooltip for that spot. The text is read only for an
        // accepted one, since QToolTip may still hold an earlier text.
        return help.isAccepted() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(QPoint(640 - 75, 75)), "keys go to the device only while this window has the focus");
    EXPECT_EQ(hover(QPoint(100, 100)), "") << "elsewhere on the screen no tooltip";
    EXPECT_TRUE(f->testAttribute(Qt::WA_AlwaysShowToolTips)) << "the picture shows while the window is inactive";

    // While a dialog of the view's is open (here Alt+7's), the picture shows.
    f->OnActivated();
    bool shownInDialog = false;
    // The function queues itself again until a dialog is modal, which is why it captures itself by
    // reference. It has to live until AskControlString returns, as it does here.
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(0, answer);
            return;
        }
        f->View().UpdateFocusPicture();
        shownInDialog = !picture->isHidden();
        dialog->reject();
    };
    QTimer::singleShot(0, answer);
    // Blocks until the queued function rejects the dialog, and returns nothing usable then.
    EXPECT_FALSE(f->View().AskControlString("Control", "string:"));
    EXPECT_TRUE(shownInDialog);
    f->View().UpdateFocusPicture();
    EXPECT_TRUE(picture->isHidden());
    // The hidden picture is moved back to the corner at 0, 0; its place at the right is set again
    // each time it is shown.
    EXPECT_EQ(picture->pos(), QPoint(0, 0));
}

TEST_F(MainWindowTest, StatusLineOfflineAndOnline) {
    auto f = Make();
    f->OnActivated();
    Feed(*f, "\033[5;12HA");
    ViewProbe::ReceiveTick(f->View());
    // 41 is 'A' in hex. It was written in column 12, so the cursor now stands in column 13.
    EXPECT_EQ(ViewProbe::StatusText(f->View(), StatusField::CharKey), "41 row=05 col=13 key=00");
    EXPECT_FALSE(ViewProbe::StatusWidget(f->View(), StatusField::CharKey)->isHidden());
    // Offline only the first field is shown.
    for (int n = 2; n <= 8; ++n) EXPECT_TRUE(ViewProbe::StatusWidget(f->View(), StatusField(n))->isHidden()) << n;

    // Online with a port whose modem lines cannot be read.
    SessionProbe::GoOnline(f->View().TerminalSession());
    ViewProbe::ReceiveTick(f->View());
    for (int n : {2, 3, 4, 5, 8}) EXPECT_FALSE(ViewProbe::StatusWidget(f->View(), StatusField(n))->isHidden()) << n;
    // Being online is not enough for these two: no log is written and no paste is under way.
    EXPECT_TRUE(ViewProbe::StatusWidget(f->View(), StatusField::LogLamp)->isHidden());
    EXPECT_TRUE(ViewProbe::StatusWidget(f->View(), StatusField::PasteSize)->isHidden());
    EXPECT_EQ(ViewProbe::StatusText(f->View(), StatusField::RxFill), "00%");
    // Dashes stand for lines whose state is unknown, which differs from lines that are off.
    EXPECT_EQ(ViewProbe::StatusText(f->View(), StatusField::ModemLines), "--- --- --- ---");
    EXPECT_EQ(ViewProbe::StatusWidget(f->View(), StatusField::OnlineLamp)->palette().color(QPalette::Window),
              QColor(0, 255, 0));
}

TEST_F(MainWindowTest, PopupMenuItemsAndRules) {
    auto f = Make();
    QMenu* m = f->PopupMenu();
    // Compares the whole menu with the outline of the menu model, so an item added to one side
    // only fails here. The version entry at the end is the window's own addition.
    EXPECT_EQ(MenuOutline(m), PopupMenuOutline() + " | - | Vexilon64 " + kProgramVersion);
    // The transfer table puts its items where the menu always had them.
    EXPECT_NE(MenuOutline(m).find("clear history | XMODEM send\u2026 | XMODEM receive\u2026 | XMODEM receive with CRC"),
              std::string::npos);
    for (const char* c : {"WHITE", "enabled", "off"}) EXPECT_TRUE(FindAction(m, c)->isChecked()) << c;

    // The history length: the menu marks and sets it.
    f->PreparePopupMenu();
    EXPECT_TRUE(FindAction(m, "10000")->isChecked());
    // Triggering the action is enough; the session's limit has changed when it returns.
    FindAction(m, "1000")->trigger();
    EXPECT_EQ(f->View().TerminalSession().History().Limit(), 1000);
    // A limit set from elsewhere that the menu does not offer leaves all its length items
    // unmarked, rather than marking the nearest.
    f->View().TerminalSession().History().SetLimit(2500);
    f->PreparePopupMenu();
    for (const char* c : {"none", "1000", "10000", "100000"}) EXPECT_FALSE(FindAction(m, c)->isChecked()) << c;
    // 40 lines on a 24-row screen push 41 - 24 = 17 of them into the history, so there is
    // something to clear.
    for (int i = 0; i < 40; ++i) SessionProbe::PutText(f->View().TerminalSession(), "x\r\n");
    ASSERT_GT(f->View().TerminalSession().History().Size(), 0);
    FindAction(m, "clear history")->trigger();
    EXPECT_EQ(f->View().TerminalSession().History().Size(), 0);

    // What Enter sends: the menu sets it and marks what the session has.
    EXPECT_TRUE(FindAction(m, "CR")->isChecked());
    FindAction(m, "CR LF")->trigger();
    EXPECT_EQ(f->View().TerminalSession().Link().EnterKey(), EnterSends::CrLf);
    // Changed past the menu, so the marks are stale until PreparePopupMenu() reads the session
    // again.
    f->View().TerminalSession().Link().SetEnterKey(EnterSends::Lf);
    f->PreparePopupMenu();
    EXPECT_TRUE(FindAction(m, "LF")->isChecked());
    EXPECT_FALSE(FindAction(m, "CR LF")->isChecked());

    f->PreparePopupMenu();
    // Connect and disconnect take turns in the menu: one is hidden rather than greyed.
    EXPECT_TRUE(FindAction(m, "CONNECT")->isVisible());
    EXPECT_FALSE(FindAction(m, "DISCONNECT")->isVisible());
    EXPECT_FALSE(FindAction(m, "from clipboard")->isEnabled());
    EXPECT_FALSE(FindAction(m, "from text file")->isEnabled());
    EXPECT_TRUE(FindAction(m, "paste")->isVisible());
    EXPECT_FALSE(FindAction(m, "CANCEL paste")->isVisible());
    EXPECT_FALSE(FindAction(m, "Rx Data -> console")->isEnabled());
    EXPECT_FALSE(FindAction(m, "VT and GFX codes")->isEnabled());
    // The XMODEM items show their keys and want the link.
    QAction* xmodemSend = FindAction(m, "XMODEM send\u2026");
    QAction* xmodemReceive = FindAction(m, "XMODEM receive\u2026");
    EXPECT_EQ(xmodemSend->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(xmodemReceive->shortcut(), QKeySequence(Qt::Key_F12));
    EXPECT_TRUE(xmodemSend->isShortcutVisibleInContextMenu());
    EXPECT_FALSE(xmodemSend->isEnabled());
    EXPECT_FALSE(xmodemReceive->isEnabled());

    SessionProbe::GoOnline(f->View().TerminalSession());
    // Position 1 of 10 makes a paste that has begun and not ended, which is what turns "paste"
    // into "CANCEL paste".
    SessionProbe::SetPastePos(f->View().TerminalSession(), 1);
    SessionProbe::SetPasteSize(f->View().TerminalSession(), 10);
    f->PreparePopupMenu();
    EXPECT_FALSE(FindAction(m, "CONNECT")->isVisible());
    EXPECT_TRUE(FindAction(m, "DISCONNECT")->isVisible());
    EXPECT_TRUE(FindAction(m, "from clipboard")->isEnabled());
    EXPECT_FALSE(FindAction(m, "paste")->isVisible());
    EXPECT_TRUE(FindAction(m, "CANCEL paste")->isVisible());
    EXPECT_TRUE(xmodemSend->isEnabled());
    EXPECT_TRUE(xmodemReceive->isEnabled());
    // "XMODEM receive…" is F12: its bytes go and the announcement is awaited.
    SessionProbe::SetPastePos(f->View().TerminalSession(), 0);
    xmodemReceive->trigger();
    // Takes the sent bytes out of the queue as well as comparing them, so later checks would start
    // from an empty one.
    EXPECT_EQ(f->View().TerminalSession().Bytes().TakeSent(), "\x1b[24~");
    EXPECT_EQ(SessionProbe::AnnouncementWindowLeft(f->View().TerminalSession()), 250);

    // The two link choices are checked items: on and off by default, and
    // choosing them changes the session.
    QAction* reconnect = FindAction(m, "auto reconnect");
    QAction* lf = FindAction(m, "LF also returns the carriage");
    EXPECT_TRUE(reconnect->isCheckable() && reconnect->isChecked());
    EXPECT_TRUE(lf->isCheckable() && !lf->isChecked());
    // Triggering a checkable action flips it: reconnect goes off, the line feed choice on.
    reconnect->trigger();
    lf->trigger();
    EXPECT_FALSE(f->View().TerminalSession().Link().AutoReconnect());
    EXPECT_TRUE(f->View().TerminalSession().Link().LfReturnsCarriage());
    f->PreparePopupMenu();
    EXPECT_FALSE(reconnect->isChecked());
    EXPECT_TRUE(lf->isChecked());
}

TEST_F(MainWindowTest, SelectViewShowsTheTextAndTakesTheKeys) {
    auto f = Make();
    f->OnActivated();
    Feed(*f, "abc   \r\n\r\n  x\ty\r\n");
    f->View().ShowSelectView();
    QPlainTextEdit* memo = ViewProbe::SelectView(f->View());
    ASSERT_TRUE(f->View().SelectViewShown());
    EXPECT_EQ(memo->geometry(), QRect(0, 0, 640, 384));
    // Trailing blanks are cut, and the tab is shown as the screen has it: x in column 3, then 5
    // blanks up to y in column 9. Two line ends within the text and 21 after it join the 24 rows.
    EXPECT_EQ(memo->toPlainText(), "abc\n\n  x     y" + QString(21, '\n'));
    EXPECT_TRUE(memo->isReadOnly());

    // The release of the Enter that chose the menu item leaves it open.
    Key(*f, QEvent::KeyRelease, Qt::Key_Return, "\r");
    // Only a press and release that both came while the view was open may close it.
    EXPECT_TRUE(f->View().SelectViewShown());

    // Online, keys typed into the view reach nothing; Enter closes it.
    SessionProbe::GoOnline(f->View().TerminalSession());
    Key(*f, QEvent::KeyPress, Qt::Key_A, "a");
    Key(*f, QEvent::KeyRelease, Qt::Key_A, "a");
    Key(*f, QEvent::KeyPress, Qt::Key_Return, "\r");
    Key(*f, QEvent::KeyRelease, Qt::Key_Return, "\r");
    EXPECT_FALSE(f->View().SelectViewShown());
    // Closing puts the box back to its small idle size and empties it, so no copy of the screen
    // text is kept.
    EXPECT_EQ(memo->size(), QSize(94, 90));
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // Covers all the keys above, the Enter that closed the view included: neither its press nor
    // its release reached the device.
    EXPECT_EQ(f->View().TerminalSession().Bytes().TakeSent(), "");

    // The next Enter is the terminal's again.
    Key(*f, QEvent::KeyPress, Qt::Key_Return, "\r");
    Key(*f, QEvent::KeyRelease, Qt::Key_Return, "\r");
    EXPECT_EQ(f->View().TerminalSession().Bytes().TakeSent(), "\r");
}

// The frame shows one view at a time: one it put away takes no keys, so a
// second view in the same window would not type into the first one's device.
TEST_F(MainWindowTest, AViewPutAwayTakesNoKeys) {
    auto f = Make();
    f->OnActivated();
    Session& s = f->View().TerminalSession();
    SessionProbe::GoOnline(s);
    // Only the view is hidden. The window still gets the key events, so it must itself hold them
    // back from a view that is not shown.
    f->View().hide();
    Key(*f, QEvent::KeyPress, Qt::Key_A, "a");
    Key(*f, QEvent::KeyRelease, Qt::Key_A, "a");
    EXPECT_EQ(s.Bytes().TakeSent(), "");
    f->View().show();
    Key(*f, QEvent::KeyPress, Qt::Key_B, "b");
    Key(*f, QEvent::KeyRelease, Qt::Key_B, "b");
    // Just "b": the key typed while the view was away was dropped, not kept for later.
    EXPECT_EQ(s.Bytes().TakeSent(), "b");
}

TEST_F(MainWindowTest, ClearAndResetCommands) {
    auto f = Make();
    // The graphics command takes the line end with it, so the cursor stays behind "more" in column
    // 5 of row 2.
    Feed(*f, "text\r\nmore\x10LINE 0 0 10 10\r\n");
    ASSERT_TRUE(Snap(*f).graphicsVisible);
    f->View().ClearCommand(TerminalView::ClearItem::TextLayer);  // "text layer": the cursor stays, graphics too
    TerminalSnapshot now = Snap(*f);
    EXPECT_EQ(now.grid[0].substr(0, 4), "    ");
    EXPECT_EQ(now.cursorCol, 5);
    EXPECT_EQ(now.cursorRow, 2);
    EXPECT_TRUE(now.graphicsVisible);
    f->View().ClearCommand(TerminalView::ClearItem::GraphicsLayer);  // "graphics layer"
    EXPECT_FALSE(Snap(*f).graphicsVisible);
    // Put into the receive ring and not processed, so that there is something for the next command
    // to drop.
    SessionProbe::Arrive(f->View().TerminalSession(), "pending");
    f->View().ClearCommand(TerminalView::ClearItem::RingBuffer);  // "ring buffer"
    EXPECT_EQ(f->View().TerminalSession().Bytes().ReceivedWaiting(), 0);
    // Leaves a colour other than the default set, so that the reset can be seen to undo it.
    Feed(*f, "\033[1;31m");
    f->View().ClearCommand(TerminalView::ClearItem::ResetTerminal);  // "RESET terminal"
    now = Snap(*f);
    EXPECT_EQ(now.fgIndex, now.defaultFg);
    EXPECT_EQ(now.cursorCol, 1);
    EXPECT_EQ(now.cursorRow, 1);
}

TEST_F(MainWindowTest, FontColourAndSwap) {
    auto f = Make();
    f->ChooseFontColour(2);
    EXPECT_EQ(Snap(*f).defaultFg, 2);
    EXPECT_TRUE(FindAction(f->PopupMenu(), "Green")->isChecked());
    f->ChooseFontColour(8);
    // Choosing entry 8 when it is already chosen makes black and white change places: palette
    // entry 0 becomes white and entry 15 black.
    f->ChooseFontColour(8);
    EXPECT_TRUE(Snap(*f).swapBW);
    EXPECT_EQ(Snap(*f).palette[0], 0xFFFFFFu);
    EXPECT_EQ(Snap(*f).palette[15], 0u);
    // Any change to another colour must also end the swap, or the palette would stay reversed.
    f->ChooseFontColour(1);
    EXPECT_FALSE(Snap(*f).swapBW);
    EXPECT_EQ(Snap(*f).palette, Palette::Defaults());
    f->ChooseDimmableText(2);
    EXPECT_EQ(Snap(*f).brightMode, 2);
    EXPECT_TRUE(FindAction(f->PopupMenu(), "bright #2")->isChecked());
}

TEST_F(MainWindowTest, FontLimitsAndAChange) {
    auto f = Make();
    Session& s = f->View().TerminalSession();
    Feed(*f, "some text\x10LINE 0 0 10 10\r\n");
    const QSize before = f->size();

    EXPECT_FALSE(f->ApplyScreenFont({"DejaVu Sans Mono", 4}));
    // Too small gives code 8, too large code 9. Taking the error empties the slot for the next
    // one.
    EXPECT_EQ(SessionProbe::TakeError(s), 8);
    EXPECT_FALSE(f->ApplyScreenFont({"DejaVu Sans Mono", 60}));
    const SessionProbe::PendingError refused = SessionProbe::Pending(s);
    EXPECT_EQ(refused.code, 9);
    const QSize cell = vx::MeasureCell(ResolveScreenFont({"DejaVu Sans Mono", 60}));
    // The refusal reports the window the font would need: the borders, which are the old width
    // less 640, plus 80 new cells. The height follows in the same way from 24 rows.
    EXPECT_EQ(refused.data[0], before.width() - 640 + 80 * cell.width());
    EXPECT_EQ(refused.data[1], before.height() - 384 + 24 * cell.height());
    EXPECT_GT(refused.data[2], 0);
    EXPECT_GT(refused.data[3], 0);
    SessionProbe::TakeError(s);
    // Refused: nothing changed.
    EXPECT_EQ(f->size(), before);
    EXPECT_EQ(s.Screen().CellWidth(), 8);
    EXPECT_EQ(Snap(*f).grid[0].substr(0, 9), "some text");
    EXPECT_TRUE(Snap(*f).graphicsVisible);

    const ScreenFontSpec bigger{"DejaVu Sans", 7};
    const QSize c = vx::MeasureCell(ResolveScreenFont(bigger));
    ASSERT_GE(c.width(), 8);
    // Only the size limits count here. The face is proportional and still accepted, while
    // UseDialogFont and the stored settings refuse it.
    ASSERT_TRUE(f->ApplyScreenFont(bigger));
    EXPECT_EQ(s.Screen().CellWidth(), c.width());
    // The borders stay as they are: a cell 9 wide would give 4 + 80 × 9 = 724.
    EXPECT_EQ(f->size(), QSize(4 + 80 * c.width(), before.height() - 384 + 24 * c.height()));
    EXPECT_EQ(f->View().Screen()->size(), QSize(80 * c.width(), 24 * c.height()));
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    const TerminalSnapshot changed = Snap(*f);
    // An accepted change starts with an empty screen. Text and graphics are both cleared, since
    // the graphics layer is as large as the screen in pixels and has to be made anew.
    EXPECT_EQ(changed.grid[0].substr(0, 9), "         ");
    EXPECT_FALSE(changed.graphicsVisible);
    EXPECT_EQ(changed.graphicsWidth, 80 * c.width());
    EXPECT_TRUE(f->View().Screen()->ScreenImage() == Reference(*f));
}

// Runs the "screen font" command through the real dialog: once it is up,
// records what it shows, lets change() pick a font, and presses OK.
void ThroughFontDialog(MainWindow& f, QFont& shown, const std::function<void(QFontDialog&)>& change) {
    // Polls from the event loop until the font dialog is modal. It refers to itself and to the
    // caller's variables, which stay valid because ChooseScreenFont returns only after the dialog
    // has closed.
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(0, answer);
            return;
        }
        shown = dialog->currentFont();
        if (change) change(*dialog);
        dialog->accept();
    };
    QTimer::singleShot(0, answer);
    f.ChooseScreenFont();
}

TEST_F(MainWindowTest, FontDialogRoundTripKeepsTheCellAndReachesTheDefaultAgain) {
    auto f = Make();
    const QSize window = f->size();

    // OK without changes: the face and regular style as drawn, 8 × 16 kept.
    QFont shown;
    ThroughFontDialog(*f, shown, nullptr);
    EXPECT_EQ(shown.family(), "DejaVu Sans Mono");
    EXPECT_EQ(shown.styleName().toStdString(), "Book");
    EXPECT_EQ(shown.pointSize(), 9);
    EXPECT_EQ(SessionProbe::TakeError(f->View().TerminalSession()), 0);
    // The dialog shows the face that is really drawn, DejaVu Sans Mono at 9 points. Accepting it
    // leads back to the stored name "Terminal" and not to the drawn face, so the default survives
    // a plain OK.
    EXPECT_EQ(f->ScreenFont().name, "Terminal");
    EXPECT_EQ(f->ScreenFont().size, 9);
    EXPECT_EQ(Cell(*f), QSize(8, 16));
    EXPECT_EQ(f->size(), window);

    // The only other face here that fits the offscreen screen was the
    // proportional DejaVu Sans, which is refused now
    // (FontDialogRefusesAProportionalFace); the default again by name.
    ThroughFontDialog(*f, shown, [](QFontDialog& d) { d.setCurrentFont(QFont("DejaVu Sans Mono", 9)); });
    EXPECT_EQ(SessionProbe::TakeError(f->View().TerminalSession()), 0);
    EXPECT_EQ(f->ScreenFont().name, "Terminal");
    EXPECT_EQ(Cell(*f), QSize(8, 16));
    EXPECT_EQ(f->size(), window);
}

// The dialog lists monospaced faces only, and a proportional one reached
// anyway is refused with a message: the screen and window stay as they were.
TEST_F(MainWindowTest, FontDialogRefusesAProportionalFace) {
    auto f = Make();
    const QSize window = f->size();
    bool monospacedOnly = false;
    QFont shown;
    ThroughFontDialog(*f, shown, [&](QFontDialog& d) {
        // Only noted here and checked after the dialog is gone.
        monospacedOnly = d.testOption(QFontDialog::MonospacedFonts);
        d.setCurrentFont(QFont("DejaVu Sans", 9));  // not offered: the choice stays
    });
    EXPECT_TRUE(monospacedOnly);
    EXPECT_EQ(f->ScreenFont().name, "Terminal");
    // Calls the step behind the dialog directly, as the dialog itself does not offer these faces.
    for (const char* face : {"DejaVu Sans", "DejaVu Serif"}) {
        QString text;
        int boxes = 0;
        // Has to be armed before the call, since the message box blocks inside UseDialogFont.
        test::AnswerNextMessageBox(text, &boxes);
        EXPECT_FALSE(f->UseDialogFont(QFont(face, 9)));
        EXPECT_EQ(boxes, 1);
        EXPECT_TRUE(text.contains(QString(face) + " is a proportional font")) << text.toStdString();
        EXPECT_EQ(f->ScreenFont().name, "Terminal");
        EXPECT_EQ(Cell(*f), QSize(8, 16));
        EXPECT_EQ(f->size(), window);
    }
    EXPECT_TRUE(f->UseDialogFont(QFont("DejaVu Sans Mono", 9)));
}

// A stored font passes the menu's limits at start-up, or the default font
// is used: a huge size would make a window of gigabytes.
TEST_F(MainWindowTest, StoredFontOutsideTheMenuLimitsStartsWithTheDefault) {
    struct Case {
        const char* name;
        int32_t size;
        bool kept;
    };
    // Too large, absurdly large, too small, negative, and a proportional face, which is refused
    // whatever its size; only the last entry is within all limits.
    for (const Case& c :
         {Case{"Terminal", 500, false}, Case{"Terminal", 99999999, false}, Case{"DejaVu Sans Mono", 4, false},
          Case{"Terminal", -3, false}, Case{"DejaVu Sans", 7, false}, Case{"DejaVu Sans Mono", 9, true}}) {
        ConfigSettings stored;
        stored.FontName = c.name;
        stored.FontSize = c.size;
        // Opening a file for writing does not make its folder, and the window that would do so
        // does not exist yet.
        std::filesystem::create_directories(home.Dir() + "/Vexilon64");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the window reads it.
        std::ofstream(home.ConfigFile(), std::ios::binary) << FormatConfig(stored);
        auto f = Make();
        const QSize cell = Cell(*f);
        if (c.kept) {
            EXPECT_EQ(f->ScreenFont().name, c.name);
            EXPECT_EQ(cell, vx::MeasureCell(ResolveScreenFont({c.name, c.size})));
        } else {
            EXPECT_EQ(f->ScreenFont().name, "Terminal") << c.size;
            EXPECT_EQ(f->ScreenFont().size, 9) << c.size;
            EXPECT_EQ(cell, QSize(8, 16)) << c.size;
        }
        // A bound that holds for each case: the default needs 644, while a font of 500 points
        // would need tens of thousands.
        EXPECT_LE(f->width(), 1000) << c.size;
    }
}

TEST_F(MainWindowTest, BadPaletteFileShowsItsMessageOnce) {
    const std::string path = home.Dir() + "/vexilon64.pal";
    // The first line is a valid colour, the second is not a number.
    std::ofstream(path) << "255\nred\n";
    QString text;
    int boxes = 0;
    // Armed before Make(), because the palette is read, and the box shown, while the window is
    // being made.
    test::AnswerNextMessageBox(text, &boxes);
    MainWindow::Options o;
    o.palettePath = QString::fromStdString(path);
    auto f = Make(o);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text.toStdString(), kPaletteFileError);
    // All or nothing: the valid 255 in front of the bad line is not taken over either.
    EXPECT_EQ(Snap(*f).palette, Palette::Defaults());
}

TEST_F(MainWindowTest, GoodPaletteFileIsUsedAndNoPaletteFileIsSilent) {
    const std::string path = home.Dir() + "/vexilon64.pal";
    {
        std::ofstream out(path);
        out << "0x0000FF  red as entry 0\n";
        // Entries 1 to 15 get their own number as colour, with blank lines between. The reader has
        // to skip those, or entry 15 would not come out as 15. Words after a value, as in the
        // first line, are passed over too.
        for (int i = 1; i < 16; ++i) out << "\n" << i << "\n";
    }
    MainWindow::Options o;
    o.palettePath = QString::fromStdString(path);
    auto f = Make(o);
    EXPECT_EQ(Snap(*f).palette[0], 0xFFu);
    EXPECT_EQ(Snap(*f).palette[15], 15u);

    // A file that is not there is no error, in contrast to one with bad contents: the defaults are
    // used and no box appears.
    o.palettePath = QString::fromStdString(home.Dir() + "/missing.pal");
    auto g = Make(o);
    EXPECT_EQ(Snap(*g).palette, Palette::Defaults());
}

// A configuration the program rejects is not lost at exit: the user is told
// at start-up where it was kept, and the file written at exit holds the
// settings of the session, which read back.
TEST_F(MainWindowTest, RejectedConfigurationIsKeptAndSaidAtStartUp) {
    std::filesystem::create_directories(std::filesystem::path(home.ConfigFile()).parent_path());
    const std::string mine = "v5\r\n/dev/ttyUSB3\r\n115200\r\n8-N-1\r\nTerminal\r\nmy own notes=keep me\r\n";
    // Binary mode on writing and reading, since the kept copy is compared byte for byte, line ends
    // included.
    std::ofstream(home.ConfigFile(), std::ios::binary) << mine;
    QString text;
    int boxes = 0;
    test::AnswerNextMessageBox(text, &boxes);
    {
        auto f = Make();
        EXPECT_EQ(boxes, 1);
        EXPECT_TRUE(text.contains(QString::fromStdString(home.ConfigFile() + ".rejected"))) << text.toStdString();
        // A setting that differs from the default shows later that the new file was written by
        // this session.
        f->ChooseFontColour(3);
        f->ShutDown();
    }
    std::ifstream kept(home.ConfigFile() + ".rejected", std::ios::binary);
    // The copy is the user's file unchanged, with the line the program does not know.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), mine);
    ConfigSettings s;
    ASSERT_TRUE(LoadConfig(home.ConfigFile(), s));
    EXPECT_EQ(s.FontColourChoice, 3);
    // The next start reads it without a word.
    auto g = Make();
    // Still 1: what the first session wrote is accepted, so the second start has nothing to
    // report.
    EXPECT_EQ(boxes, 1);
}

// One that cannot be read at all (here a link to itself) is left as it is:
// the box gives the system's reason, and nothing is written at exit.
TEST_F(MainWindowTest, UnreadableConfigurationIsLeftAloneAndNotWrittenAtExit) {
    namespace fs = std::filesystem;
    const fs::path path = home.ConfigFile();
    fs::create_directories(path.parent_path());
    // The link's target is its own name in the same folder. Following it never ends, so opening it
    // fails with the system's message on too many symbolic links.
    fs::create_symlink(path.filename(), path);
    QString text;
    int boxes = 0;
    test::AnswerNextMessageBox(text, &boxes);
    {
        auto f = Make();
        EXPECT_EQ(boxes, 1);
        EXPECT_TRUE(text.contains("could not be read")) << text.toStdString();
        EXPECT_TRUE(text.contains("symbolic links")) << text.toStdString();
        f->ShutDown();
    }
    // symlink_status looks at the link itself; status would follow it and fail on the loop.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(fs::read_symlink(path), path.filename());
    // The link is the only entry in the folder, so neither a rejected copy nor a new configuration
    // was put beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator{}), 1);
}

TEST_F(MainWindowTest, SettingsSurviveARestart) {
    {
        auto f = Make();
        f->ChooseFontColour(3);
        f->ChooseDimmableText(1);
        // What the file keeps is the last connection that opened.
        SessionProbe::RememberGood(f->View().TerminalSession(), "/dev/ttyACM7", 115200);
        f->View().TerminalSession().Link().SetLfReturnsCarriage(true);
        // Writes the configuration. The window is then destroyed at the end of the block, before
        // the second one reads the file.
        f->ShutDown();
    }
    std::ifstream in(home.ConfigFile());
    ASSERT_TRUE(in) << home.ConfigFile();
    auto f = Make();
    const TerminalSnapshot read = Snap(*f);
    EXPECT_EQ(read.defaultFg, 3);
    EXPECT_EQ(read.brightMode, 1);
    // The remembered port comes back as the last connection, ready for the hot key, though nothing
    // has been opened in this session.
    EXPECT_EQ(f->View().TerminalSession().Link().Status().Last.port, "/dev/ttyACM7");
    EXPECT_EQ(f->View().TerminalSession().Link().Status().Last.baud, 115200);
    EXPECT_TRUE(read.lfReturnsCarriage);
    EXPECT_TRUE(FindAction(f->PopupMenu(), "Yellow")->isChecked());
    EXPECT_TRUE(FindAction(f->PopupMenu(), "bright #1")->isChecked());
}

// Answers the next file chooser: records the folder it shows and the file
// it offers, then picks path (or cancels when it is empty).
void AnswerFileDialog(QString& folder, QString& offered, const QString& path) {
    // The path is copied, while folder and offered are written through references and have to
    // outlive the chooser. The function arms itself anew if no file dialog is up yet.
    QTimer::singleShot(0, [&folder, &offered, path] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return AnswerFileDialog(folder, offered, path);
        folder = d->directory().absolutePath();
        // With no file chosen the dialog names its folder.
        const QFileInfo selected(d->selectedFiles().value(0));
        offered = selected.isDir() ? QString() : selected.fileName();
        // Cancelling comes after both values are recorded, so an empty path still tells the test
        // what was shown.
        if (path.isEmpty()) return d->reject();
        d->setDirectory(QFileInfo(path).absolutePath());
        d->selectFile(QFileInfo(path).fileName());
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(d, "accept");
    });
}

TEST_F(MainWindowTest, FileChoosersStartAtHomeThenWhereTheLastOneWasUsed) {
    // HOME belongs to the whole process, so it is kept here and put back at the end for the tests
    // that follow.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const QString homeDir = QString::fromStdString(home.Dir() + "/home");
    const QString work = QString::fromStdString(home.Dir() + "/programs");
    std::filesystem::create_directories(homeDir.toStdString());
    std::filesystem::create_directories(work.toStdString());
    std::ofstream((work + "/demo.bas").toStdString()) << "10 PRINT\n";
    setenv("HOME", homeDir.toStdString().c_str(), 1);
    // The two specs differ in title and in the last field, which is true for saving. What a
    // chooser offers again is remembered for each of them apart, the folder for both together.
    const FileDialogSpec load{"XModem LOAD", "BASIC files (*.bas)|*.bas", "bas", false};
    const FileDialogSpec save{"XModem SAVE", "BASIC files (*.bas)|*.bas", "bas", true};
    QString folder, offered;
    {
        auto f = Make();
        AnswerFileDialog(folder, offered, work + "/demo.bas");
        EXPECT_EQ(f->View().HostSeam().ChooseOpenFile(load), (work + "/demo.bas").toStdString());
        EXPECT_EQ(folder, homeDir);
        // The next chooser opens there; the same one offers its file again.
        AnswerFileDialog(folder, offered, "");
        EXPECT_FALSE(f->View().HostSeam().ChooseSaveFile(save));
        EXPECT_EQ(folder, work);
        // The save chooser has had no file yet, so it offers none, though it opens in the folder
        // the load chooser used.
        EXPECT_EQ(offered, "");
        AnswerFileDialog(folder, offered, "");
        f->View().HostSeam().ChooseOpenFile(load);
        EXPECT_EQ(folder, work);
        // Cancelling the two choosers in between has not changed the file remembered for loading.
        EXPECT_EQ(offered, "demo.bas");
        // The folder goes into the configuration here, which is how the next window knows it.
        f->ShutDown();
    }
    {
        auto f = Make();
        EXPECT_EQ(f->View().HostSeam().StartFolder(), work);
        AnswerFileDialog(folder, offered, "");
        f->View().HostSeam().ChooseSaveFile(save);
        EXPECT_EQ(folder, work);
    }
    // A remembered folder that is gone: home again.
    std::filesystem::remove_all(work.toStdString());
    // The stored folder is checked when it is used, so one deleted since falls back to the home
    // folder.
    EXPECT_EQ(Make()->View().HostSeam().StartFolder(), homeDir);
    setenv("HOME", savedHome.c_str(), 1);
}

// Without auto reconnect: with it, a port not there is waited for (the
// session tests and tests/e2e/reconnect.sh).
TEST_F(MainWindowTest, QuickReconnectWithNothingThereShowsTheOpenError) {
    auto f = Make();
    f->OnActivated();
    f->View().TerminalSession().Link().SetAutoReconnect(false);
    SessionProbe::RememberLast(f->View().TerminalSession(), "/nonexistent/ttyX", 9600);
    QString text;
    int boxes = 0;
    test::AnswerNextMessageBox(text, &boxes);
    // False stands for the hot key. With a port remembered it opens that port directly, without
    // the dialog, and the error box blocks inside this call.
    f->View().ConnectCommand(false);
    EXPECT_EQ(boxes, 1);
    // The call Linux makes, and what ports there are instead.
    EXPECT_TRUE(text.startsWith("Serial I/O error: open failed")) << text.toStdString();
    EXPECT_TRUE(text.contains("ports here")) << text.toStdString();
    EXPECT_FALSE(f->View().TerminalSession().Link().Online());
    // A failed quick reconnect leaves nothing remembered.
    EXPECT_EQ(f->View().TerminalSession().Link().Status().Last.port, "");
    // The rate goes together with the port, so the next hot key finds nothing remembered.
    EXPECT_EQ(f->View().TerminalSession().Link().Status().Last.baud, 0);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Adds to the main window's fixture what typing into the find bar needs; Make, Feed and Key are
// used as they are.
class FindBarTest : public MainWindowTest {
protected:
    // Unlike Key, it can address any widget and carry modifiers, and sends both halves of the
    // stroke.
    static void KeyTo(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &up);
    }
    // Goes to the bar's line directly, whatever has the focus. The key code is counted from Key_A:
    // 'm' is 12 letters on and gives Key_M.
    static void Type(MainWindow& f, const QString& text) {
        for (QChar c : text)
            KeyTo(ViewProbe::Finder(f.View())->Line(), Qt::Key_A + (c.toUpper().unicode() - 'A'), {}, c);
    }
    static QString Status(MainWindow& f) { return ViewProbe::Finder(f.View())->StatusLabel()->text(); }
};

TEST_F(FindBarTest, CtrlShiftFOpensItAndNoFindKeyReachesTheDevice) {
    auto f = Make();
    f->show();
    f->OnActivated();
    std::string lines;
    // Every tenth line from 4 on has the word: 4, 14, 24, 34, 44 and 54, which are the 6 matches
    // expected.
    for (int i = 0; i < 60; ++i) lines += (i % 10 == 4 ? "abc marker " : "abc ") + std::to_string(i) + "\r\n";
    Feed(*f, lines);
    SessionProbe::GoOnline(f->View().TerminalSession());
    // Ctrl+F carries the character 6. If the window did not take the key, that byte would go to
    // the device and fail the check on sent bytes below.
    KeyTo(f.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(6)));
    ASSERT_TRUE(ViewProbe::Finder(f->View())->isVisible());
    EXPECT_TRUE(f->View().TerminalSession().Find().IsOpen());
    Type(*f, "marker");
    EXPECT_EQ(Status(*f), "match 1 of 6");
    KeyTo(ViewProbe::Finder(f->View())->Line(), Qt::Key_Return, {}, "\r");
    KeyTo(ViewProbe::Finder(f->View())->Line(), Qt::Key_Return, {}, "\r");
    EXPECT_EQ(Status(*f), "match 3 of 6");
    EXPECT_TRUE(f->View().TerminalSession().Screen().HistoryView().ViewScrolledBack());
    KeyTo(ViewProbe::Finder(f->View())->Line(), Qt::Key_Return, Qt::ShiftModifier, "\r");
    EXPECT_EQ(Status(*f), "match 2 of 6");
    // The screen paints the matches: the current one in its own colour.
    f->View().Screen()->UpdateChanged();
    const QImage shown = f->View().Screen()->ScreenImage();
    bool current = false;
    // Searches the whole picture for one pixel in the current match's colour. The mask drops the
    // alpha byte, which the constant does not have.
    for (int y = 0; y < shown.height() && !current; ++y)
        for (int x = 0; x < shown.width() && !current; ++x) current = (shown.pixel(x, y) & 0xFFFFFF) == kCurrentFoundBg;
    EXPECT_TRUE(current);
    KeyTo(ViewProbe::Finder(f->View())->Line(), Qt::Key_Escape);
    EXPECT_FALSE(ViewProbe::Finder(f->View())->isVisible());
    EXPECT_FALSE(f->View().TerminalSession().Find().IsOpen());
    // Closing the bar returns the view to the live screen, wherever the search had led.
    EXPECT_FALSE(f->View().TerminalSession().Screen().HistoryView().ViewScrolledBack());
    // The session was online all along, so typing, Enter and Escape would all have shown up here.
    EXPECT_EQ(f->View().TerminalSession().Bytes().TakeSent(), "");
    // Keys are the terminal's again.
    Key(*f, QEvent::KeyPress, Qt::Key_A, "a");
    Key(*f, QEvent::KeyRelease, Qt::Key_A, "a");
    EXPECT_EQ(f->View().TerminalSession().Bytes().TakeSent(), "a");
}

TEST_F(FindBarTest, TheMenuItemOpensItAndTheSelectViewIsSearched) {
    auto f = Make();
    f->show();
    f->OnActivated();
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "row " + std::to_string(i) + (i == 7 ? " needle" : "") + "\r\n";
    Feed(*f, lines);
    // Opened before the bar, which then searches this view and not the screen.
    f->View().ShowSelectView();
    QAction* item = FindAction(f->PopupMenu(), QString::fromUtf8("find\u2026"));
    ASSERT_TRUE(item);
    item->trigger();
    ASSERT_TRUE(ViewProbe::Finder(f->View())->isVisible());
    Type(*f, "needle");
    EXPECT_EQ(Status(*f), "match 1 of 1");
    EXPECT_EQ(ViewProbe::SelectView(f->View())->textCursor().selectedText(), "needle");
    // Row 7 has left the 24-row screen: 40 lines push 17 into the history. The select view
    // therefore holds the history as well as the visible rows.
    EXPECT_EQ(ViewProbe::SelectView(f->View())->textCursor().block().text(), "row 7 needle");
    // One highlight for the one match, apart from the text cursor's own selection.
    EXPECT_EQ(ViewProbe::SelectView(f->View())->extraSelections().size(), 1);
    KeyTo(ViewProbe::Finder(f->View())->Line(), Qt::Key_Escape);
    // Escape closed the bar, not the view under it.
    EXPECT_FALSE(ViewProbe::Finder(f->View())->isVisible());
    EXPECT_TRUE(f->View().SelectViewShown());
    EXPECT_TRUE(ViewProbe::SelectView(f->View())->extraSelections().isEmpty());
}

}  // namespace
}  // namespace vx
