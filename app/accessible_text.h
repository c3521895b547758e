#pragma once
// The window's text for screen readers: the screen as a terminal (its rows,
// the cursor as the caret, what the device writes announced as it comes),
// and the status line's fields, each with its name, the note announced
// when it shows. Qt asks the factory for these interfaces only while an
// assistive technology listens; until then nothing here runs.
#include <QString>

class QWidget;

namespace vx {

// Registers the interfaces with Qt; once, before the first window.
void InstallAccessibleText();

// Marks a status field (a QLabel or an AgeLabel) with its name for readers.
// Before its text is set: Qt keeps the first interface it made.
void MarkStatusField(QWidget* field, const QString& name);

// Tells readers that a status field's text changed from `before`; the note
// uses it, the fields that tick every second do not.
void AnnounceStatusText(QWidget* field, const QString& before, const QString& after);

}  // namespace vx
