// The connect dialog on the offscreen platform with a port list of the
// test's own, and the connect command of the main window around it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "support/session_probe.h"
#include "support/view_probe.h"
#include "support/app_support.h"
#include "connect_dialog.h"
#include "main_window.h"
#include "screen_panel.h"

namespace vx {
namespace {

using test::App;
using test::SessionProbe;
using test::ViewProbe;

using test::FindAction;

// Runs the connect dialog against a port list, port check, Ctrl state and clock that the fixture
// holds, so a test can change what an open dialog sees. The tests send key events and clicks
// synchronously, then read the dialog's result and the Connection it was given, which is both its
// input and its output. The second fixture goes through the main window's connect command, which
// blocks while the dialog is up; what should happen in the dialog is therefore queued on a zero
// timer before the command is called.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int k = 0; k < box->count(); ++k) items << box->itemText(k);
    return items;
}

// sendEvent delivers synchronously, so the widget's reaction is complete on return. The text is
// passed apart from the key code because the two differ for control keys: Ctrl+V is Key_V with the
// text "\x16".
void Press(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Qt's codes for ASCII letters are those of the capitals, so 'x' goes out as 0x58 (Key_X) with the
// text "x". No Shift modifier is sent for a capital.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) Press(w, c.toUpper().unicode(), QString(c));
}

class ConnectDialogTest : public ::testing::Test {
protected:
    ConnectDialogTest() { App(); }

    // The seams capture the fixture, so ports, portPresent and ctrl may be changed after the
    // dialog is made. The dialog is shown with show(), not exec(), so the test keeps control and
    // can act on it line by line.
    std::unique_ptr<ConnectDialog> Make() {
        ConnectDialogSeams seams;
        seams.listPorts = [this] { return ports; };
        seams.portExists = [this](const std::string&) { return portPresent; };
        seams.ctrlHeld = [this] { return ctrl; };
        seams.clock = &clock;
        auto form = std::make_unique<ConnectDialog>(choice, std::move(seams));
        form->show();
        return form;
    }

    // The middle entry has no product name, to cover the list text without brackets.
    std::vector<PortEntry> ports{{"/dev/ttyACM0", "Pico W"}, {"/dev/ttyACM1", ""}, {"/dev/ttyUSB0", "FT232R USB UART"}};
    // Set before Make() it is the remembered connection; after OK it holds what was chosen.
    // Dialogs made later in the same test start from what the earlier one left here.
    Connection choice;
    bool portPresent = true;
    bool ctrl = false;
    ManualClock clock;
};

TEST_F(ConnectDialogTest, ComponentsAndCaptions) {
    auto f = Make();
    EXPECT_EQ(f->windowTitle(), "Connect . . .");
    EXPECT_EQ(f->size(), QSize(348, 216));
    EXPECT_EQ(f->findChild<QLabel*>("PortHeading")->text(), "Serial port:");
    EXPECT_EQ(f->findChild<QLabel*>("BaudHeading")->text(), "Baud rate:");
    EXPECT_EQ(f->EditCheck()->text(), "edit");
    EXPECT_EQ(f->CancelButton()->text(), "Cancel");
    EXPECT_EQ(f->OkButton()->text(), "OK");
    EXPECT_EQ(f->FormatLabel()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(Items(f->BaudBox()), QStringList({"300", "600", "1200", "1800", "2400", "4800", "9600", "19200", "38400",
                                                "57600", "115200", "230400", "460800", "576000", "921600", "1152000"}));
    // The format menu: 5 and 6 data bits are there but hidden.
    for (const char* item : {"7", "8", "none", "odd", "even", "1", "2", "Reset"}) {
        ASSERT_TRUE(FindAction(f->FormatMenu(), item)) << item;
        EXPECT_TRUE(FindAction(f->FormatMenu(), item)->isVisible()) << item;
    }
    EXPECT_FALSE(FindAction(f->FormatMenu(), "5")->isVisible());
    EXPECT_FALSE(FindAction(f->FormatMenu(), "6")->isVisible());
    EXPECT_TRUE(FindAction(f->FormatMenu(), "Data Bits"));
    EXPECT_TRUE(FindAction(f->FormatMenu(), "Parity"));
    EXPECT_TRUE(FindAction(f->FormatMenu(), "Stop Bits"));
}

TEST_F(ConnectDialogTest, FirstRunOffersTheFirstPortAt38400And8N1) {
    auto f = Make();
    EXPECT_EQ(Items(f->PortBox()), QStringList({"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB0"}));
    EXPECT_EQ(f->PortBox()->currentText(), "/dev/ttyACM0");
    EXPECT_EQ(f->BaudBox()->currentText(), "38400");
    EXPECT_EQ(f->FormatLabel()->text(), "8-N-1");
    // The list shows the USB product beside the path; the entry stays the path.
    QAbstractItemModel* m = f->PortBox()->model();
    EXPECT_EQ(PortItemDelegate::ListText(m->index(0, 0)), "/dev/ttyACM0  (Pico W)");
    // An empty product adds nothing, neither the two spaces nor a pair of brackets.
    EXPECT_EQ(PortItemDelegate::ListText(m->index(1, 0)), "/dev/ttyACM1");
    EXPECT_EQ(PortItemDelegate::ListText(m->index(2, 0)), "/dev/ttyUSB0  (FT232R USB UART)");
    // ListText is called statically above and would pass with any delegate installed; this proves
    // that the box really draws with this one.
    EXPECT_TRUE(dynamic_cast<PortItemDelegate*>(f->PortBox()->itemDelegate()));

    f->OkButton()->click();
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(choice.port, "/dev/ttyACM0");
    EXPECT_EQ(choice.baud, 38400);
    EXPECT_EQ(choice.format, "8-N-1");
}

TEST_F(ConnectDialogTest, RememberedConnectionSelections) {
    struct Case {
        const char* name;
        Connection remembered;
        const char* port;
        const char* baud;
        const char* format;
    };
    // portPresent stays true in all three cases, so a remembered port counts as gone because the
    // list lacks it, whatever portExists answers. Losing the port also resets the format but keeps
    // the rate: 921600 stays while 7-E-2 becomes 8-N-1. A rate that is not offered, 14400, falls
    // back to 38400 and leaves port and format alone.
    const Case cases[] = {
        {"present", {"/dev/ttyUSB0", 115200, "7-E-2"}, "/dev/ttyUSB0", "115200", "7-E-2"},
        {"port gone: first port, 8-N-1, rate kept",
         {"/dev/ttyACM5", 921600, "7-E-2"},
         "/dev/ttyACM0",
         "921600",
         "8-N-1"},
        {"rate not in the list", {"/dev/ttyACM1", 14400, "8-O-1"}, "/dev/ttyACM1", "38400", "8-O-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choice = c.remembered;
        auto f = Make();
        EXPECT_EQ(f->PortBox()->currentText(), c.port);
        EXPECT_EQ(f->BaudBox()->currentText(), c.baud);
        EXPECT_EQ(f->FormatLabel()->text(), c.format);
        // OK has not been pressed, yet the choice already has the format shown: in the second case
        // the fallback 8-N-1 has replaced the remembered 7-E-2.
        EXPECT_EQ(choice.format, c.format);
    }
}

TEST_F(ConnectDialogTest, NoPortsEntryActsAsCancel) {
    ports.clear();
    auto f = Make();
    // The notice is an ordinary entry of the box, so OK has to tell it from a port; otherwise its
    // text would be accepted as a device path.
    EXPECT_EQ(Items(f->PortBox()), QStringList({"  - no ports found -  "}));
    f->OkButton()->click();
    EXPECT_EQ(f->result(), QDialog::Rejected);
}

TEST_F(ConnectDialogTest, KeysAreSwallowedAndEnterIsOk) {
    auto f = Make();
    for (QComboBox* box : {f->PortBox(), f->BaudBox()}) {
        const QString before = box->currentText();
        Type(box, "x9");
        Press(box, Qt::Key_Backspace);
        Press(box, Qt::Key_Delete);
        Press(box, Qt::Key_V, "\x16", Qt::ControlModifier);  // no paste either
        // QDialog rejects on an Escape that reaches it, and a key event the box ignores is passed
        // on to its parent. The box must therefore take the key itself.
        Press(box, Qt::Key_Escape, "\x1b");
        EXPECT_EQ(box->currentText(), before);
        EXPECT_TRUE(f->isVisible());  // Escape is no Cancel
    }
    // The list keys still choose.
    Press(f->BaudBox(), Qt::Key_Down);
    EXPECT_EQ(f->BaudBox()->currentText(), "57600");
    Press(f->PortBox(), Qt::Key_Down);
    EXPECT_EQ(f->PortBox()->currentText(), "/dev/ttyACM1");

    // Enter is sent to the rate box, not to a button, and still accepts with both values the arrow
    // keys chose.
    Press(f->BaudBox(), Qt::Key_Return, "\r");
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(choice.port, "/dev/ttyACM1");
    EXPECT_EQ(choice.baud, 57600);
}

TEST_F(ConnectDialogTest, EditLetsThePortBeTypedAndEnterAcceptsIt) {
    auto f = Make();
    f->EditCheck()->click();
    ASSERT_TRUE(f->EditCheck()->isChecked());
    // A combo box has a line edit only while it is editable, so the check box must be clicked
    // first. Selecting everything makes the typed path replace the old one.
    f->PortBox()->lineEdit()->selectAll();
    // The blank at the end stays in the box while typing and is dropped only when the port is
    // accepted.
    Type(f->PortBox(), "/dev/pts/7 ");
    EXPECT_EQ(f->PortBox()->currentText(), "/dev/pts/7 ");
    // The rate box still takes no typing.
    Type(f->BaudBox(), "1");
    EXPECT_EQ(f->BaudBox()->currentText(), "38400");
    Press(f->PortBox(), Qt::Key_Return, "\r");
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(choice.port, "/dev/pts/7");  // trimmed

    // Unchecked again, the port box is back to the list only.
    auto g = Make();
    g->EditCheck()->click();
    g->EditCheck()->click();
    Type(g->PortBox(), "abc");
    // The choice now holds /dev/pts/7 from the first dialog, which is not in the list, so this
    // dialog fell back to the first port. "abc" changes nothing.
    EXPECT_EQ(g->PortBox()->currentText(), "/dev/ttyACM0");
}

// The format has a button of its own, and the flow control a box; both
// reach the choice, and the dialog starts from the remembered flow.
TEST_F(ConnectDialogTest, FormatButtonAndFlowControl) {
    choice = Connection{"/dev/ttyACM1", 115200, "8-N-1", FlowControl::XonXoff};
    auto f = Make();
    // Button and accessor share one menu object, so triggering its actions below is the same as
    // choosing from the button.
    EXPECT_EQ(f->FormatButton()->menu(), f->FormatMenu());
    EXPECT_TRUE(f->FormatButton()->isVisible());
    EXPECT_EQ(f->FlowBox()->currentText(), "XON/XOFF (software)");
    FindAction(f->FormatMenu(), "even")->trigger();
    f->FlowBox()->setCurrentIndex(1);
    f->OkButton()->click();
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(choice.format, "8-E-1");
    EXPECT_EQ(choice.flow, FlowControl::RtsCts);
}

TEST_F(ConnectDialogTest, ResetThenOddGives8O1) {
    choice = {"/dev/ttyACM0", 9600, "7-E-2"};
    auto f = Make();
    EXPECT_EQ(f->FormatLabel()->text(), "7-E-2");
    FindAction(f->FormatMenu(), "Reset")->trigger();
    EXPECT_EQ(f->FormatLabel()->text(), "8-N-1");
    FindAction(f->FormatMenu(), "odd")->trigger();
    EXPECT_EQ(f->FormatLabel()->text(), "8-O-1");
    // Each item changes its own part of the format only: from 8-O-1, "7" and "2" lead to 7-O-2
    // with the odd parity kept.
    FindAction(f->FormatMenu(), "7")->trigger();
    FindAction(f->FormatMenu(), "2")->trigger();
    EXPECT_EQ(f->FormatLabel()->text(), "7-O-2");
    f->OkButton()->click();
    EXPECT_EQ(choice.format, "7-O-2");
    // Reset concerns the format alone; the remembered rate passes through.
    EXPECT_EQ(choice.baud, 9600);
}

TEST_F(ConnectDialogTest, DropDownRefillsTheListAndKeepsTheChoice) {
    auto f = Make();
    // Index 2 is /dev/ttyUSB0, which the new list holds at index 1. The selection must follow the
    // name, since keeping the index would point past the end.
    f->PortBox()->setCurrentIndex(2);
    ports = {{"/dev/ttyACM3", ""}, {"/dev/ttyUSB0", "FT232R USB UART"}};
    f->PortBox()->showPopup();
    EXPECT_EQ(Items(f->PortBox()), QStringList({"/dev/ttyACM3", "/dev/ttyUSB0"}));
    EXPECT_EQ(f->PortBox()->currentText(), "/dev/ttyUSB0");
    f->PortBox()->hidePopup();
    // The chosen port unplugged: the first one is selected.
    ports = {{"/dev/ttyACM3", ""}};
    f->PortBox()->showPopup();
    EXPECT_EQ(f->PortBox()->currentText(), "/dev/ttyACM3");
    f->PortBox()->hidePopup();
}

TEST_F(ConnectDialogTest, CtrlOkWaitsWithButtonsDisabled) {
    auto f = Make();
    ctrl = true;
    // The test never moves this clock itself, so the difference taken at the end is what the wait
    // added: 9999 + 1 + 100 = 10100 ms.
    const Millis start = clock.Now();
    // Both flags start with the failing value, so the test also fails if the timer's function
    // never runs.
    bool buttonsEnabledInWait = true;
    bool visibleAfterClose = false;
    // Runs inside the wait: a close is not a cancel there.
    QTimer::singleShot(0, [&] {
        buttonsEnabledInWait = f->CancelButton()->isEnabled() || f->OkButton()->isEnabled();
        f->close();
        visibleAfterClose = f->isVisible();
    });
    // Returns only when the wait is over. The wait has to process events, or the zero timer would
    // not fire inside it.
    f->OkPressed();
    EXPECT_FALSE(buttonsEnabledInWait);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    // Present throughout: the maroon countdown ran to the deadline.
    EXPECT_EQ(clock.Now() - start, 9999 + 1 + 100);
    EXPECT_EQ(f->FormatLabel()->text(), "0009ms");
    // Green replaces the countdown's maroon once the port is accepted, while the text of the last
    // countdown step stays.
    EXPECT_EQ(f->FormatLabel()->palette().color(QPalette::WindowText), QColor(0, 128, 0));
}

// --------------------------------------------------- the connect command

class ConnectCommandTest : public ::testing::Test {
protected:
    ConnectCommandTest() { App(); }
    std::unique_ptr<MainWindow> Make() {
        MainWindow::Options o;
        // No I/O thread runs, so nothing renews the cycle stamp that the connect command checks;
        // tests that connect late stamp it themselves.
        o.startThreads = false;
        auto f = std::make_unique<MainWindow>(std::move(o));
        f->OnActivated();  // fresh CycleStamp: the thread is not stuck
        return f;
    }
    // Runs act on the connect dialog once it is up; watching ends with
    // the test at the latest.
    void WhenDialogUp(std::function<void(ConnectDialog&)> act) {
        // With watch as the timer's context, Qt drops a pending call when the fixture is
        // destroyed. If another widget or none is modal, the function queues itself again.
        QTimer::singleShot(0, &watch, [this, act] {
            if (auto* d = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget())) {
                act(*d);
            } else {
                WhenDialogUp(act);
            }
        });
    }
    test::ConfigHome home;
    QObject watch;
};

TEST_F(ConnectCommandTest, DialogOpenWhileShownAndCancelOpensNothing) {
    auto f = Make();
    for (bool fromMenu : {true, false}) {  // the hot key with nothing remembered shows it too
        bool shown = false, openFlag = false, pictureShown = false;
        // Queued before the command, since ConnectCommand returns only after the dialog has
        // closed. That also keeps the captured locals alive while the function runs.
        WhenDialogUp([&](ConnectDialog& d) {
            shown = true;
            openFlag = ViewProbe::DialogOpen(f->View());
            // The tick is what updates the focus picture, and no event loop of the test would run
            // it while the dialog is up.
            ViewProbe::ReceiveTick(f->View());
            pictureShown = !f->View().Screen()->FocusPictureLabel()->isHidden();
            d.CancelButton()->click();
        });
        f->View().ConnectCommand(fromMenu);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(openFlag);
        EXPECT_TRUE(pictureShown);
        EXPECT_FALSE(ViewProbe::DialogOpen(f->View()));
        EXPECT_FALSE(f->View().TerminalSession().Link().Online());
    }
}

TEST_F(ConnectCommandTest, StuckThreadPostsTheBusyCodeInsteadOfTheDialog) {
    auto f = Make();
    Session& s = f->View().TerminalSession();
    // Puts the last I/O cycle 5000 ms into the past and marks a read as the call it hangs in.
    SessionProbe::StallIo(s, SessionProbe::Now(s) - 5000, kBusyRead);
    f->View().ConnectCommand(true);  // a dialog would block here
    // The error only waits in the session's slot; no error tick runs here that would show it in a
    // box.
    const SessionProbe::PendingError e = SessionProbe::Pending(s);
    EXPECT_EQ(e.code, 10);
    EXPECT_EQ(e.data[0], kBusyRead);
    EXPECT_EQ(e.data[1], 1);
    EXPECT_EQ(e.data[2], 0);
}

// A pty as the device: typed in with "edit", connected, remembered, then
// reconnected by the hot key without the dialog.
TEST_F(ConnectCommandTest, ConnectThroughTheDialogAndReconnectByHotKey) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt have both succeeded on the
    // master.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    auto f = Make();
    Session& s = f->View().TerminalSession();
    // Held on purpose, so that the check after connecting shows that a new connection releases the
    // hold.
    SessionProbe::Hold(s, true);
    WhenDialogUp([&](ConnectDialog& d) {
        d.EditCheck()->click();
        d.PortBox()->setEditText(QString::fromStdString(slave));
        d.BaudBox()->setCurrentText("115200");
        d.OkButton()->click();
    });
    f->View().ConnectCommand(true);
    ASSERT_TRUE(s.Link().Online());
    EXPECT_EQ(s.Link().Status().PortName, slave);
    EXPECT_EQ(s.Link().Status().Last.port, slave);
    EXPECT_EQ(s.Link().Status().Last.baud, 115200);
    EXPECT_EQ(s.Link().Status().Last.format, "8-N-1");
    // Connecting writes one and the same moment to both stamps.
    EXPECT_EQ(SessionProbe::EscapeStamp(s), s.Link().Status().ConnectStamp);
    EXPECT_FALSE(SessionProbe::Snapshot(s).held);

    f->View().DisconnectCommand();
    EXPECT_FALSE(s.Link().Online());
    // Disconnecting empties the name of the open port but not the Last entry, which the hot key
    // needs below.
    EXPECT_EQ(s.Link().Status().PortName, "");

    bool dialogShown = false;
    // If the dialog did come up, this closes it, so the test fails at dialogShown instead of
    // hanging.
    WhenDialogUp([&](ConnectDialog& d) {
        dialogShown = true;
        d.CancelButton()->click();
    });
    SessionProbe::StampIoCycle(s, SessionProbe::Now(s));  // no I/O thread here to keep it fresh
    f->View().ConnectCommand(false);                      // Ctrl+Space offline with a remembered port
    EXPECT_TRUE(s.Link().Online());
    EXPECT_EQ(s.Link().Status().Last.port, slave);
    f->View().DisconnectCommand();
    EXPECT_FALSE(s.Link().Online());
    EXPECT_FALSE(dialogShown);
    // The master stays open until both connections are done; without it the slave would report a
    // hang-up.
    close(master);
}

}  // namespace
}  // namespace vx
