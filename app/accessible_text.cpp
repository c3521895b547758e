#include "accessible_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "age_label.h"
#include "screen_panel.h"
#include "terminal/screen_reading.h"

namespace vx {

namespace {

constexpr const char* kStatusFieldProperty = "vxStatusField";

// Plain text has no selections, attributes or scrolling here.
class ReadOnlyText : public QAccessibleTextInterface {
public:
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
    QString text(int start, int end) const override { return Whole().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Whole().size()); }

protected:
    virtual QString Whole() const = 0;
};

class ScreenAccessible final : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit ScreenAccessible(ScreenPanel* panel) : QAccessibleWidget(panel, QAccessible::Terminal), panel_(panel) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("screen");
        return QAccessibleWidget::text(t);
    }
    using ReadOnlyText::text;

    int cursorPosition() const override { return panel_->CaretOffset(); }
    QRect characterRect(int offset) const override {
        const int row = offset / ScreenReading::kRowStride;
        const int col = offset % ScreenReading::kRowStride;
        const QSize cell = panel_->CellSize();
        return {panel_->mapToGlobal(QPoint(col * cell.width(), row * cell.height())), cell};
    }
    int offsetAtPoint(const QPoint& global) const override {
        const QPoint p = panel_->mapFromGlobal(global);
        const QSize cell = panel_->CellSize();
        if (!panel_->rect().contains(p) || cell.isEmpty()) return -1;
        return ScreenReading::Offset(p.y() / cell.height(), p.x() / cell.width());
    }

private:
    QString Whole() const override { return QString::fromStdU16String(panel_->Reading().Text()); }
    ScreenPanel* panel_;
};

QString FieldText(const QWidget* w) {
    if (const auto* age = qobject_cast<const AgeLabel*>(w)) return age->Caption();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    return {};
}

// A status field: its name, and what it shows as its text.
class StatusFieldAccessible final : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit StatusFieldAccessible(QWidget* w)
        : QAccessibleWidget(
              w, w->objectName() == QLatin1String("LinkNote") ? QAccessible::Notification : QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return FieldText(widget());
        return QAccessibleWidget::text(t);
    }
    using ReadOnlyText::text;
    int cursorPosition() const override { return 0; }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }

private:
    QString Whole() const override { return FieldText(widget()); }
};

QAccessibleInterface* AccessibleTextFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (className == QLatin1String("vx::ScreenPanel")) return new ScreenAccessible(static_cast<ScreenPanel*>(w));
    if (object->property(kStatusFieldProperty).toBool()) return new StatusFieldAccessible(w);
    return nullptr;
}

}  // namespace

void InstallAccessibleText() {
    static const bool installed = (QAccessible::installFactory(&AccessibleTextFactory), true);
    (void)installed;
}

void MarkStatusField(QWidget* field, const QString& name) {
    field->setProperty(kStatusFieldProperty, true);
    field->setAccessibleName(name);
}

void AnnounceStatusText(QWidget* field, const QString& before, const QString& after) {
    if (!QAccessible::isActive() || before == after) return;
    if (!before.isEmpty()) {
        QAccessibleTextRemoveEvent removed(field, 0, before);
        QAccessible::updateAccessibility(&removed);
    }
    if (!after.isEmpty()) {
        QAccessibleTextInsertEvent inserted(field, 0, after);
        QAccessible::updateAccessibility(&inserted);
    }
}

}  // namespace vx
