#pragma once
// StartHint: what to do, shown over the empty screen of a window started
// without a port until the first connect (or the first thing on the
// screen). A widget of its own over the screen, never drawn by it: the
// screen's pixels and its text stay the terminal's.
#include <QLabel>
#include <cstdint>
#include <string>

namespace vx {

// The hint's lines; lastPort empty (or lastBaud 0) when none is remembered.
std::string StartHintText(const std::string& lastPort, int32_t lastBaud);

class StartHint final : public QLabel {
public:
    explicit StartHint(QWidget* parent);
    // Shows the text centred over the screen's rectangle (the parent's
    // coordinates), above it.
    void ShowOver(const QRect& screen, const std::string& text);
};

}  // namespace vx
