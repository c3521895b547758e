#include "control_names.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace vx {

namespace {

void NameIfUnnamed(QWidget* w, const QString& name) {
    if (w && w->accessibleName().isEmpty() && !name.isEmpty()) w->setAccessibleName(name);
}

QString Words(const QLabel* label) {
    QString t = label->text();
    t.remove('&');
    if (t.endsWith(':')) t.chop(1);
    return t.trimmed();
}

// The widget in the grid cell right of the label's (the first of a row of
// them), if the label is in a grid.
QWidget* BesideInGrid(QLabel* label) {
    auto* grid = label->parentWidget() ? qobject_cast<QGridLayout*>(label->parentWidget()->layout()) : nullptr;
    const int index = grid ? grid->indexOf(label) : -1;
    if (index < 0) return nullptr;
    int row = 0, col = 0, rows = 0, cols = 0;
    grid->getItemPosition(index, &row, &col, &rows, &cols);
    QLayoutItem* item = grid->itemAtPosition(row, col + cols);
    // A row of controls there: its first.
    while (item && item->layout() && item->layout()->count() > 0) item = item->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

}  // namespace

void NameControls(QWidget* top) {
    for (QLabel* l : top->findChildren<QLabel*>()) NameIfUnnamed(l->buddy() ? l->buddy() : BesideInGrid(l), Words(l));
    // A line edit that types into the list after it (the font chooser's).
    for (QLineEdit* e : top->findChildren<QLineEdit*>()) {
        const auto* list = qobject_cast<const QAbstractItemView*>(e->nextInFocusChain());
        if (list) NameIfUnnamed(e, list->accessibleName());
    }
    for (QComboBox* c : top->findChildren<QComboBox*>()) {
        if (!c->lineEdit()) continue;
        NameIfUnnamed(c->lineEdit(), c->accessibleName());
    }
    for (QComboBox* c : top->findChildren<QComboBox*>()) {
        const QString name =
            c->accessibleName().isEmpty() && c->lineEdit() ? c->lineEdit()->accessibleName() : c->accessibleName();
        NameIfUnnamed(c->view(), name.isEmpty() ? QString() : name + " list");
    }
    for (QAbstractItemView* v : top->findChildren<QAbstractItemView*>()) {
        if (!v->accessibleName().isEmpty()) continue;
        const QWidget* before = v->previousInFocusChain();
        if (before && before != top && !before->accessibleName().isEmpty())
            v->setAccessibleName(before->accessibleName() + " list");
    }
}

}  // namespace vx
