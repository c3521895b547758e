/*
 * Sorts the errno values of a failed open into device gone and open refused; both codes from
 * GoneDeviceErrors are listed as gone.
 */
#include "support/open_errors.h"

#include <cerrno>

namespace vx::test {

std::vector<OpenErrorCase> OpenErrorCases() {
    return {{ENOENT, OpenRefusal::Gone},   {ENODEV, OpenRefusal::Gone},    {ENXIO, OpenRefusal::Gone},
            {EIO, OpenRefusal::Gone},      {EACCES, OpenRefusal::Refused}, {EPERM, OpenRefusal::Refused},
            {EBUSY, OpenRefusal::Refused}, {EINVAL, OpenRefusal::Refused}};
}

std::deque<int> GoneDeviceErrors() { return {ENODEV, ENOENT}; }

}  // namespace vx::test
