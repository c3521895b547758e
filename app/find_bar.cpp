/*
 * Builds the find bar and turns its keys and edits into callbacks. FindLine handles Enter,
 * Shift+Enter and Escape itself and leaves other keys to QLineEdit, whose user edits reach onText.
 * An unset callback is skipped.
 */
#include "find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace vx {

void FindLine::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & Qt::ShiftModifier)) {
        if (onNewer) onNewer();
    } else if (enter) {
        if (onOlder) onOlder();
    } else if (e->key() == Qt::Key_Escape) {
        if (onClose) onClose();
    } else {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Accepted even with no callback set, so the key does not travel on to the parent widget.
    e->accept();
}

FindBar::FindBar(QWidget* parent) : QWidget(parent), line_(new FindLine(this)), status_(new QLabel(this)) {
    setObjectName("FindBar");
    setAutoFillBackground(true);
    line_->setObjectName("FindText");
    line_->setPlaceholderText("find in the history");
    line_->setAccessibleName("find in the history");
    line_->setAccessibleDescription("Enter: older match, Shift+Enter: newer, Escape: back");
    status_->setObjectName("FindStatus");
    // A fixed minimum keeps the text line from changing width as shorter statuses come and go.
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance("match 100000 of 100000"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* heading = new QLabel("find:", this);
    heading->setBuddy(line_);
    layout->addWidget(heading);
    layout->addWidget(line_, 1);
    layout->addWidget(status_);
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (onText) onText(t);
    });
    hide();
}

void FindBar::Start() {
    // clear() emits textChanged but not textEdited, so this reset does not run onText.
    line_->clear();
    status_->clear();
    show();
    raise();
    line_->setFocus();
}

void FindBar::ShowStatus(const QString& status) { status_->setText(status); }

}  // namespace vx
