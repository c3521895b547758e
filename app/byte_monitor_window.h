#pragma once
// ByteMonitorWindow: the second window that shows the session's byte
// monitor, a hex dump of every byte the port read and wrote, with pause,
// clear, copy and save. It only draws; what it shows and does is the
// session's.
#include <QAbstractScrollArea>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace vx {

class Session;
class ByteMonitor;

// The dump's lines that fit, drawn from the monitor on each paint; it
// follows the newest line while scrolled to the end.
class HexDumpView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    HexDumpView(const ByteMonitor& monitor, QWidget* parent);
    // The monitor changed: new scroll range, the view kept on its lines.
    void Sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int, int) override;

private:
    int VisibleLines() const;
    const ByteMonitor& monitor_;
    int lineHeight_ = 1;
    // The dump's first line shown, in the monitor's numbering.
    uint64_t top_ = 0;
    bool following_ = true;
    bool syncing_ = false;
};

class ByteMonitorWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ByteMonitorWindow(Session& session);

    // Asks for the window to catch up with the monitor: at most ten times
    // a second, so a fast line costs a few paints, not one per read.
    void Refresh();
    // Catches up now, when the monitor changed.
    void RefreshNow();
    // Beside the terminal's window, as tall as it; the terminal moves
    // aside when only that makes room for both.
    void PlaceBeside(QWidget& terminal);
    // Run when the user closes the window.
    std::function<void()> onClosed;

    HexDumpView* DumpView() const { return view_; }
    QLabel* NoticeLabel() const { return notice_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    Session& session_;
    HexDumpView* view_;
    QLabel* notice_;
    QPushButton* pause_;
    uint64_t shownVersion_ = ~uint64_t{0};
    QTimer refreshTimer_;
};

}  // namespace vx
