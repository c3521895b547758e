// What a failed open of a COM port means for the reconnect, by Windows'
// own error numbers: a port another program holds is ERROR_ACCESS_DENIED
// and is busy, not gone.
#include "serial/reconnect.h"

#include <windows.h>

namespace vx {

OpenRefusal ClassifyOpenError(int error) {
    if (NetworkPortGone(error)) return OpenRefusal::Gone;
    switch (static_cast<DWORD>(error)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED: return OpenRefusal::Gone;
        default: return OpenRefusal::Refused;
    }
}

}  // namespace vx
