#pragma once
// What this system's Qt platform plugin is told before the application
// starts (a value the user set is kept).

namespace vx {

void PrepareQtPlatform();

}  // namespace vx
