#include "qt_platform.h"

namespace vx {

// The platform plugin's defaults serve here.
void PrepareQtPlatform() {}

}  // namespace vx
