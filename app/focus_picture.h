#pragma once
// The keyboard-inactive picture: a keyboard crossed out by a red
// prohibition sign, shown over the screen while keys do not reach it.
#include <QImage>

namespace vx {

inline constexpr int kFocusPictureSize = 150;
// The picture's tooltip: what it means.
inline constexpr const char* kFocusPictureHint = "keys go to the device only while this window has the focus";

// The artwork on black (RGB32), as drawn.
QImage DrawKeyboardInactivePicture();
// The same with every pure-black pixel transparent (ARGB32), for showing.
QImage KeyboardInactivePicture();

}  // namespace vx
