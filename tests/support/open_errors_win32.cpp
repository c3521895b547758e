#include "support/open_errors.h"

namespace vx::test {

std::vector<OpenErrorCase> OpenErrorCases() {
    return {{2, OpenRefusal::Gone},       // ERROR_FILE_NOT_FOUND: no such COM name
            {3, OpenRefusal::Gone},       // ERROR_PATH_NOT_FOUND
            {55, OpenRefusal::Gone},      // ERROR_DEV_NOT_EXIST
            {1167, OpenRefusal::Gone},    // ERROR_DEVICE_NOT_CONNECTED
            {5, OpenRefusal::Refused},    // ERROR_ACCESS_DENIED: held by another program
            {32, OpenRefusal::Refused},   // ERROR_SHARING_VIOLATION
            {170, OpenRefusal::Refused},  // ERROR_BUSY
            {31, OpenRefusal::Refused},   // ERROR_GEN_FAILURE
            {87, OpenRefusal::Refused}};  // ERROR_INVALID_PARAMETER
}

std::deque<int> GoneDeviceErrors() { return {55, 2}; }  // ERROR_DEV_NOT_EXIST, ERROR_FILE_NOT_FOUND

}  // namespace vx::test
