/*
 * Reports no native virtual-key code, and XKB scan codes except on macOS.
 */
#include "key_native.h"

namespace vx {

int NativeVirtualKey(const QKeyEvent&) { return 0; }

bool ScanCodesAreXkb() {
#ifdef Q_OS_MACOS
    return false;
#else
    return true;
#endif
}

}  // namespace vx
