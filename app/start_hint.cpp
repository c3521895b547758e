#include "start_hint.h"

#include <algorithm>

namespace vx {

std::string StartHintText(const std::string& lastPort, int32_t lastBaud) {
    std::string text =
        "Not connected.\n\n"
        "Right-click the screen or press Alt+M for the menu;\n"
        "CONNECT there opens the connect dialog.\n";
    if (lastPort.empty() || lastBaud <= 0) return text + "Ctrl+Space opens the connect dialog too.";
    return text + "Ctrl+Space connects to the last port: " + lastPort + " at " + std::to_string(lastBaud) + ".";
}

StartHint::StartHint(QWidget* parent) : QLabel(parent) {
    setObjectName("StartHint");
    setAccessibleName("How to start");
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // Clicks and the right-click go to the screen beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(
        "QLabel { color: rgb(192, 192, 192); background: rgb(40, 40, 40); "
        "border: 1px solid rgb(128, 128, 128); padding: 12px; }");
    hide();
}

void StartHint::ShowOver(const QRect& screen, const std::string& text) {
    setText(QString::fromStdString(text));
    const int w = std::min(screen.width() - 40, 520);
    const int h = std::min(screen.height() - 40, heightForWidth(w));
    setGeometry(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2, w, h);
    raise();
    show();
}

}  // namespace vx
