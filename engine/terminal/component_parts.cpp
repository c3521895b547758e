/*
 * Each function binds a component's Parts to members of the one Terminal passed in, listed in the
 * order that component's Parts declares them.
 */
#include "terminal/component_parts.h"

#include "terminal/terminal.h"

namespace vx {

PasteEngine::Parts PasteParts(Terminal& term) {
    return {term.clock, term.host, term.rings, term.link, term.paste, term.escapes};
}

TransferTimer::Parts TransferTimerParts(Terminal& term) {
    return {term.clock, term.host, term.rings, term.link, term.pump.Transfers, term.text, term.note};
}

LogCommands::Parts LogParts(Terminal& term) { return {term.clock, term.host, term.log, term.errors, term.note}; }

}  // namespace vx
