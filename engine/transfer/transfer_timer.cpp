/*
 * Reports timer work while a transfer is due or a paste runs.
 */
#include "transfer/transfer_timer.h"

#include "terminal/terminal.h"

namespace vx {

bool TransferTimer::Wanted() const { return xmodem.Due() || term_.paste.Active(); }

}  // namespace vx
