#pragma once
// FindBar: the find bar over the top of the screen. A line to type in and
// the match count; every key typed in it belongs to it, none reaches the
// device. It says what was typed and which key was pressed; the finding
// is the session's.
#include <QLineEdit>
#include <QWidget>
#include <functional>

class QLabel;

namespace vx {

class FindLine final : public QLineEdit {
    Q_OBJECT
public:
    explicit FindLine(QWidget* parent) : QLineEdit(parent) {}
    // Enter, Shift+Enter and Escape.
    std::function<void()> onOlder, onNewer, onClose;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class FindBar final : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent);

    // Shows the bar empty with the text line focused.
    void Start();
    void ShowStatus(const QString& status);
    FindLine* Line() const { return line_; }
    QLabel* StatusLabel() const { return status_; }

    std::function<void(const QString&)> onText;

private:
    FindLine* line_;
    QLabel* status_;
};

}  // namespace vx
