// What a failed open of a POSIX serial device means for the reconnect.
#include <cerrno>

#include "serial/reconnect.h"

namespace vx {

OpenRefusal ClassifyOpenError(int error) {
    if (NetworkPortGone(error)) return OpenRefusal::Gone;
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
        case EIO: return OpenRefusal::Gone;
        default: return OpenRefusal::Refused;
    }
}

}  // namespace vx
