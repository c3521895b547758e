// Names as the user sees them: the status note shortened where it says
// least, long names in message boxes broken to fit the screen, names
// decoded as UTF-8.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>

#include "support/app_support.h"
#include "support/view_probe.h"
#include "main_window.h"
#include "note_fit.h"
#include "qt_host.h"
#include "session/session.h"

namespace vx {
namespace {

const QString kById = "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E6605838A3B2C1D0E9F8-if00";

QFont NoteFont() {
    QFont f("Courier New");
    f.setPixelSize(11);
    return f;
}

// Each width keeps more of the note than the next narrower one, and the
// port's name with the product is the last thing to go.
TEST(NoteFit, WhatGoesFirstAsTheRoomShrinks) {
    test::App();
    const QFontMetrics m(NoteFont());
    const QString note = "waiting for " + kById + " (not present; ports here: /dev/ttyS0)";
    const QString noFolder = "waiting for \u2026/usb-Raspberry_Pi_Pico_E6605838A3B2C1D0E9F8-if00";
    const QString noSerial = "waiting for \u2026/usb-Raspberry_Pi_Pico_\u2026-if00";
    const struct {
        int width;
        QString starts;  // what the fitted note begins with
        bool whole;
    } cases[] = {
        {m.horizontalAdvance(note), note, true},
        {m.horizontalAdvance(noFolder + " (not present; ports here: /dev/ttyS0)"), noFolder + " (not present", false},
        {m.horizontalAdvance(noFolder + " (not"), noSerial + " (not present", false},
        {m.horizontalAdvance(noSerial + " (not"), noSerial + " (", false},
        {m.horizontalAdvance(noSerial), noSerial, false},
    };
    for (const auto& c : cases) {
        const QString fitted = FitStatusNote(note, m, c.width);
        EXPECT_LE(m.horizontalAdvance(fitted), c.width) << fitted.toStdString();
        EXPECT_TRUE(fitted.startsWith(c.starts)) << c.width << ": " << fitted.toStdString();
        EXPECT_EQ(fitted == note, c.whole) << fitted.toStdString();
    }
    // Too narrow even for the name: the middle goes, still within the room.
    const QString tiny = FitStatusNote(note, m, 80);
    EXPECT_LE(m.horizontalAdvance(tiny), 80);
    EXPECT_TRUE(tiny.contains(QChar(0x2026)));
    // A note without a path is shortened at its middle only.
    EXPECT_EQ(FitStatusNote("reconnected", m, 500), "reconnected");
    // A network address has no folder: the words after it go first, the
    // address stays whole.
    const QString address = "waiting for rfc2217://raspberrypi.local:2217";
    const QString net =
        FitStatusNote(address + " (no server answers there yet)", m, m.horizontalAdvance(address + " (no serv"));
    EXPECT_TRUE(net.startsWith(address + " (")) << net.toStdString();
}

// The window's note for a by-id port that is not there: it grows over the
// lamps as far as the window allows, keeps the board's product, and the
// tooltip has every word.
TEST(NoteFit, TheWindowsNoteKeepsTheProductAndTheTooltipHasItAll) {
    test::App();
    test::ConfigHome home;
    MainWindow::Options o;
    o.startThreads = false;
    o.portRoots = {"/nonexistent/sys", "/nonexistent/dev"};
    MainWindow w(std::move(o));
    w.OnActivated();
    w.View().TerminalSession().Link().ConnectTo({kById.toStdString(), 115200, "8-N-1", FlowControl::None});
    w.View().UpdateStatusLine(0, false);
    const QLabel* note = test::ViewProbe::LinkNote(w.View());
    ASSERT_TRUE(note->isVisibleTo(&w));
    EXPECT_TRUE(note->text().contains("usb-Raspberry_Pi_Pico_")) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains("-if00")) << note->text().toStdString();
    EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->width());
    EXPECT_LE(note->geometry().right(), w.width());
    EXPECT_GT(note->width(), 202) << "wider than the labels it covered before";
    EXPECT_TRUE(note->toolTip().startsWith("waiting for " + kById + " (not present; no ports here)"))
        << note->toolTip().toStdString();
}

TEST(BoxText, LongLinesAreBrokenToFitAndShortOnesKept) {
    test::App();
    const QFontMetrics m(QApplication::font());
    const int width = 600;
    const QString longName = "/tmp/" + QString(4034, 'n');
    const QString text = "\rSerial I/O error: CreateFile failed\r(2)  \"No such file or directory\"\rport: " + longName;
    const QString fitted = FitLines(text, m, width);
    // The box wraps at spaces; no run without one is wider than the width.
    int widest = 0;
    for (const QString& w : fitted.split(QRegularExpression("[\r\n ]")))
        widest = std::max(widest, m.horizontalAdvance(w));
    EXPECT_LE(widest, width);
    EXPECT_LE(fitted.split(QRegularExpression("[\r\n]")).size(), 4 + 8) << "a huge name takes at most eight lines";
    EXPECT_TRUE(fitted.startsWith("\rSerial I/O error: CreateFile failed\r(2)  \"No such file or directory\"\rport: "));
    EXPECT_TRUE(fitted.endsWith("nnnn"));
    // A name that fits a few lines is broken, never shortened; at its
    // slashes where they fall near the end of a line.
    const QString path = "/dev/serial/by-id/" + QString(40, 'a') + "/" + QString(60, 'b');
    const QString broken = FitLines(path, m, m.horizontalAdvance(QString(70, 'a')));
    EXPECT_EQ(QString(broken).remove('\n'), path);
    EXPECT_TRUE(broken.split('\n').front().endsWith('/')) << broken.toStdString();
    EXPECT_EQ(FitLines("short\rlines", m, width), "short\rlines");
}

TEST(BoxText, NamesAreDecodedAsUtf8) {
    test::App();
    const struct {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"/dev/serial/by-id/usb-M\xC3\xBCller_Board-if00",
         QString::fromUtf8("/dev/serial/by-id/usb-Müller_Board-if00")},
        {"waiting for /tmp/\xE2\x86\x92link", QString::fromUtf8("waiting for /tmp/→link")},
        {"plain", "plain"},
        {"no UTF-8: \xFC", QString::fromLatin1("no UTF-8: \xFC")},  // one character per byte then
    };
    for (const auto& c : cases) EXPECT_EQ(ShownText(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace vx
