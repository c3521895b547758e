#pragma once
// The status line's link note ("waiting for PORT ...", "reconnected PORT")
// fitted into the room it has: shortened where it says least, the port's
// own name and its board's product kept longest.
#include <QFont>
#include <QFontMetrics>
#include <QString>

class QLabel;

namespace vx {

// The note as it fits width: whole when it does; else the port's folder
// goes first, then a by-id name's serial number, then the words after the
// port, and only then the middle of what is left.
QString FitStatusNote(const QString& note, const QFontMetrics& metrics, int width);

// The status line's font: its fields and the note.
QFont StatusLineFont();
// The note's look but its font and colour: centred plain text on a filled
// background. The tests draw a note with it to compare with the window's.
void StyleStatusNote(QLabel* note);

}  // namespace vx
