#pragma once
// What the system itself tells about a key, beside Qt's portable key code.
#include <QKeyEvent>

namespace vx {

// The system's own virtual-key code (Windows reports it), or 0.
int NativeVirtualKey(const QKeyEvent& e);
// Whether the native scan code is an XKB keycode, which names the key's
// position whatever the layout (Windows and macOS have codes of their own).
bool ScanCodesAreXkb();

}  // namespace vx
