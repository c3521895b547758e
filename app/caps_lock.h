#pragma once
// Whether Caps Lock is on, as the keyboard itself says (on X11 its
// "Caps Lock" indicator), for the colour of the cursor block.
#include <optional>

namespace vx {

// Nothing when the platform cannot tell (no X11 display, for example).
std::optional<bool> CapsLockOn();

}  // namespace vx
