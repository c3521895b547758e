// The byte monitor's window on the offscreen platform: opened from the menu
// or the command line beside the terminal, its dump and notice following
// the session's monitor, its buttons, and closing it stops the copying.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "support/app_support.h"
#include "support/view_probe.h"
#include "byte_monitor_window.h"
#include "main_window.h"

namespace vx {
namespace {

using test::App;
using test::ViewProbe;

// Members are made before the constructor's body runs, so home exists by the time App() is called.
// It also outlives the windows, which are locals of the test bodies.
class ByteMonitorWindowTest : public ::testing::Test {
protected:
    ByteMonitorWindowTest() { App(); }
    std::unique_ptr<MainWindow> Make(MainWindow::Options o = {}) {
        // Set here whatever the caller's options say, so no test can turn the threads on by
        // accident.
        o.startThreads = false;
        return std::make_unique<MainWindow>(std::move(o));
    }
    // Hands the bytes straight to the session, with no port involved. The length comes from the
    // string_view, so a zero byte would not end the data.
    static void Receive(MainWindow& f, std::string_view s) {
        f.View().TerminalSession().Bytes().Receive({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
    }
    // Found by object name; findChild gives null when there is no such action, which is why the
    // test asserts it first.
    static QAction* MonitorItem(MainWindow& f) { return f.PopupMenu()->findChild<QAction*>("ByteMonitorItem"); }

    test::ConfigHome home;
};

TEST_F(ByteMonitorWindowTest, TheMenuItemOpensAndClosesItBesideTheTerminal) {
    auto f = Make();
    f->show();
    QAction* item = MonitorItem(*f);
    ASSERT_TRUE(item);
    // The menu is prepared before each look at the check mark, here and again after the window has
    // closed.
    f->PreparePopupMenu();
    ASSERT_FALSE(item->isChecked());
    item->trigger();  // checkable: checks it, as a click does
    ByteMonitorWindow* w = ViewProbe::MonitorWindow(f->View());
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(f->View().TerminalSession().Monitor().IsOpen());
    // Beside the terminal, never over it, when the screen holds both.
    const QRect room = f->screen()->availableGeometry();
    // Side by side needs the sum of both frame widths. On a narrower screen the two have to
    // overlap or stick out, so nothing is checked there.
    if (room.width() >= f->frameGeometry().width() + w->frameGeometry().width()) {
        EXPECT_FALSE(w->frameGeometry().intersects(f->frameGeometry()));
        EXPECT_TRUE(room.contains(w->frameGeometry())) << room.width();
    }

    Receive(*f, "READY.\r\n");
    // Refreshed by hand, so the checks do not depend on an event loop running.
    w->RefreshNow();
    EXPECT_EQ(w->DumpView()->verticalScrollBar()->maximum(), 0);  // two lines fit
    // Six characters of "READY." plus CR and LF make the 8.
    EXPECT_EQ(w->NoticeLabel()->text(), "8 bytes held (4 MiB at most)");

    // Closed by its close box: the session stops copying and keeps nothing.
    w->close();
    EXPECT_FALSE(f->View().TerminalSession().Monitor().IsOpen());
    Receive(*f, "unseen");
    // A count of zero covers both halves: the chunk held before closing is gone, and "unseen" was
    // not added.
    EXPECT_EQ(f->View().TerminalSession().Monitor().Dump().ChunkCount(), 0u);
    f->PreparePopupMenu();
    EXPECT_FALSE(item->isChecked());
}

// The position of the scroll bar decides: at its maximum a refresh moves on with new lines,
// anywhere else it stays where the user put it.
TEST_F(ByteMonitorWindowTest, FollowsTheNewestLinesUnlessScrolledBack) {
    MainWindow::Options o;
    o.monitor = true;
    auto f = Make(std::move(o));
    f->show();
    f->OnActivated();
    ByteMonitorWindow* w = ViewProbe::MonitorWindow(f->View());
    ASSERT_TRUE(w);
    w->resize(700, 300);
    // 50 chunks of 40 bytes make 2000 bytes, enough to overflow a window 300 pixels high. The
    // assertion on maximum() below guards this, since without a range the later checks would prove
    // nothing.
    for (int i = 0; i < 50; ++i) Receive(*f, std::string(40, static_cast<char>('a' + i % 26)));
    w->RefreshNow();
    QScrollBar* bar = w->DumpView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(3);
    Receive(*f, "more");
    w->RefreshNow();
    EXPECT_EQ(bar->value(), 3);
    // Going back to the bottom is all it takes to follow again.
    bar->setValue(bar->maximum());
    Receive(*f, "and more");
    w->RefreshNow();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ByteMonitorWindowTest, PauseAndClearButtons) {
    auto f = Make();
    f->show();
    f->View().ShowByteMonitor(true);
    ByteMonitorWindow* w = ViewProbe::MonitorWindow(f->View());
    ASSERT_TRUE(w);
    Receive(*f, "one");
    auto* pause = w->findChild<QPushButton*>("MonitorPause");
    auto* clear = w->findChild<QPushButton*>("MonitorClear");
    ASSERT_TRUE(pause && clear);
    pause->click();
    EXPECT_TRUE(f->View().TerminalSession().Monitor().Dump().Paused());
    // No RefreshNow() comes before this or the last check of the notice: the buttons have to
    // update the text themselves.
    EXPECT_TRUE(w->NoticeLabel()->text().endsWith("; paused"));
    // Taken after pausing, so an unchanged value afterwards shows that "two" was dropped and not
    // merely left undrawn.
    const uint64_t end = f->View().TerminalSession().Monitor().Dump().EndLine();
    Receive(*f, "two");
    EXPECT_EQ(f->View().TerminalSession().Monitor().Dump().EndLine(), end);
    pause->click();
    EXPECT_FALSE(f->View().TerminalSession().Monitor().Dump().Paused());
    clear->click();
    EXPECT_EQ(f->View().TerminalSession().Monitor().Dump().HeldBytes(), 0u);
    EXPECT_EQ(w->NoticeLabel()->text(), "0 bytes held (4 MiB at most)");
}

}  // namespace
}  // namespace vx
