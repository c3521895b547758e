/*
 * Passes on the event's native virtual-key code and rules out XKB scan codes.
 */
#include "key_native.h"

namespace vx {

int NativeVirtualKey(const QKeyEvent& e) { return static_cast<int>(e.nativeVirtualKey()); }
bool ScanCodesAreXkb() { return false; }

}  // namespace vx
