/*
 * Shortens a status note until its width in pixels fits, giving up the least telling parts first.
 * FitStatusNote has SplitAtPort cut the note around its port name, then measures after each step
 * and returns the first text that fits. The folder goes first, then the serial number, then the
 * end of the text, and last the middle of whatever is left. The font and label style of the status
 * line are set here too.
 */
#include "note_fit.h"

#include <QLabel>

namespace vx {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The pieces stand in the note's order, so Joined gives the whole note back until one is
// shortened.
struct NoteParts {
    QString before, folder, name, after;
    QString Joined() const { return before + folder + name + after; }
};

// The port is the first word that starts with '/' ("...: another device"
// leaves its colon after the name), or a network address (scheme://),
// which has no folder to leave out.
NoteParts SplitAtPort(const QString& note) {
    // "open /dev/ttyUSB0: busy" gives "open ", "/dev/", "ttyUSB0" and ": busy". A note without a
    // port goes into before as a whole.
    NoteParts p;
    const qsizetype scheme = note.indexOf(QStringLiteral("://"));
    const qsizetype start =
        scheme > 0 ? note.lastIndexOf(QLatin1Char(' '), scheme) + 1 : note.indexOf(QLatin1Char('/'));
    if (start < 0) {
        p.before = note;
        return p;
    }
    qsizetype end = note.indexOf(QLatin1Char(' '), start);
    if (end < 0) end = note.size();
    if (end > start && note[end - 1] == QLatin1Char(':')) --end;
    const QString port = note.mid(start, end - start);
    // With -1 the folder comes out empty and the name is the whole address.
    const qsizetype slash = scheme > 0 ? -1 : port.lastIndexOf(QLatin1Char('/'));
    p.before = note.left(start);
    p.folder = port.left(slash + 1);
    p.name = port.mid(slash + 1);
    p.after = note.mid(end);
    return p;
}

// usb-Raspberry_Pi_Pico_E6605838A3B2C1D0-if00: the serial number is the
// last '_' field before the interface suffix, and says least to a reader.
QString WithoutSerial(const QString& name) {
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'), dash < 0 ? -1 : dash);
    // The name stays as it is without a dash, without an underscore before it, or with nothing
    // between the two. The example above becomes usb-Raspberry_Pi_Pico_…-if00.
    if (dash <= 0 || underscore < 0 || underscore + 1 >= dash) return name;
    return name.left(underscore + 1) + kEllipsis + name.mid(dash);
}

bool Fits(const QFontMetrics& m, const QString& text, int width) { return m.horizontalAdvance(text) <= width; }

}  // namespace

QString FitStatusNote(const QString& note, const QFontMetrics& metrics, int width) {
    if (Fits(metrics, note, width)) return note;
    NoteParts p = SplitAtPort(note);
    if (!p.folder.isEmpty()) p.folder = kEllipsis + QLatin1Char('/');
    if (Fits(metrics, p.Joined(), width)) return p.Joined();
    p.name = WithoutSerial(p.name);
    if (Fits(metrics, p.Joined(), width)) return p.Joined();
    // Room can be negative. With an ellipsis 11 wide, the end is elided if more than 22 pixels are
    // left and dropped otherwise.
    const int room = width - metrics.horizontalAdvance(p.before + p.folder + p.name);
    p.after =
        room > metrics.horizontalAdvance(kEllipsis) * 2 ? metrics.elidedText(p.after, Qt::ElideRight, room) : QString();
    if (Fits(metrics, p.Joined(), width)) return p.Joined();
    // Reached when the text before the port and the name are too wide by themselves, or when the
    // note has no port.
    return metrics.elidedText(p.Joined(), Qt::ElideMiddle, width);
}

// ScreenFontFits works out the window's height from this font, so a new size changes which stored
// fonts are accepted.
QFont StatusLineFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(11);
    return f;
}

void StyleStatusNote(QLabel* note) {
    note->setAlignment(Qt::AlignCenter);
    // Plain text keeps characters such as '<' in a note from being read as markup.
    note->setTextFormat(Qt::PlainText);
    note->setAutoFillBackground(true);
}

}  // namespace vx
