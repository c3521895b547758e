#pragma once
// Failed opens as this system numbers them, for the reconnect's tests
// (open_errors_posix.cpp: errno; open_errors_win32.cpp: GetLastError()).
#include <deque>
#include <vector>

#include "serial/reconnect.h"

namespace vx::test {

struct OpenErrorCase {
    int error;
    OpenRefusal meaning;
};
// Each error an open meets, with what it means for the reconnect.
std::vector<OpenErrorCase> OpenErrorCases();
// What the opens of a device node that outlived its device fail with.
std::deque<int> GoneDeviceErrors();

}  // namespace vx::test
