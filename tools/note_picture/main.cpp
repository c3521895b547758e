// vexilon64-note-picture TEXT WIDTH HEIGHT R,G,B OUT.png
// Draws a status note as the window draws it, for the end-to-end tests to
// compare with the window's pixels: the words a reader was told must be the
// words on the screen.
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QStringList>
#include <cstdio>

#include "note_fit.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList rgb = args.size() == 6 ? args[4].split(',') : QStringList();
    if (rgb.size() != 3) {
        std::fputs("usage: vexilon64-note-picture TEXT WIDTH HEIGHT R,G,B OUT.png\n", stderr);
        return 2;
    }
    // The window's own palette, which the note inherits.
    QWidget window;
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    window.setPalette(p);
    auto* note = new QLabel(&window);
    vx::StyleStatusNote(note);
    note->setFont(vx::StatusLineFont());
    QPalette np = note->palette();
    np.setColor(QPalette::Window, QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()));
    note->setPalette(np);
    note->setFixedSize(args[2].toInt(), args[3].toInt());
    note->setText(args[1]);
    return note->grab().save(args[5], "PNG") ? 0 : 1;
}
