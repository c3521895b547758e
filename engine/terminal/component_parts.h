#pragma once
// The parts of a terminal that each component below it works with, picked
// out in one place: the session and the tests build the paste, the
// transfers and the log commands from these.
#include "transfer/log_commands.h"
#include "transfer/paste_engine.h"
#include "transfer/transfer_timer.h"

namespace vx {

class Terminal;

PasteEngine::Parts PasteParts(Terminal& term);
TransferTimer::Parts TransferTimerParts(Terminal& term);
LogCommands::Parts LogParts(Terminal& term);

}  // namespace vx
