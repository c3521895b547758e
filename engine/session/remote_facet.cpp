/*
 * Gives a second front end the link's facts and lets it send, paste and cancel. Facts are copied
 * out of the terminal on each call; sending goes into the terminal's rings, while pasting and
 * transfer files go through the transfer timer.
 */
#include "session/remote_facet.h"

#include "input/key_translator.h"
#include "terminal/terminal.h"
#include "transfer/transfer_timer.h"

namespace vx {

LinkFacts RemoteFacet::Link() const {
    const LinkStatus& link = term_.link;
    LinkFacts f;
    f.online = link.Online();
    f.waiting = !link.WaitingFor.empty();
    f.connecting = !link.ConnectingTo.empty();
    // The same order as the flags: an open port wins over one being connected to, and that one
    // over one waited for.
    f.port = f.online ? link.PortName : f.connecting ? link.ConnectingTo : link.WaitingFor;
    f.baud = f.online ? link.PortBaud : 0;
    f.format = f.online ? link.Last.format : "";
    f.flow = link.Last.flow;
    // Last without a port name falls back on Good.
    const Connection& last = link.Last.port.empty() ? link.Good : link.Last;
    f.lastPort = last.port;
    f.lastBaud = last.baud;
    f.lastFormat = last.format;
    f.lastFlow = last.flow;
    f.pasting = term_.Pasting();
    f.transfer = transfer_.Busy() || term_.pump.Transfers.Open();
    return f;
}

bool RemoteFacet::Send(std::string_view bytes) {
    if (!term_.Online() || term_.Pasting() || term_.pump.Transfers.HoldsKeys()) return false;
    return term_.rings.SendText(bytes);
}

bool RemoteFacet::PasteFile(const std::string& path) {
    // Unlike Send, this refuses for any open transfer, not just one that holds the keys.
    if (!term_.Online() || term_.pump.Transfers.Open()) return false;
    return transfer_.paste.PasteFile(path);
}

bool RemoteFacet::Pasting() const { return term_.Pasting(); }

void RemoteFacet::UseTransferFile(const std::string& path) { transfer_.Report().UseFile(path); }

void RemoteFacet::ForgetTransferFile() { transfer_.Report().ForgetFile(); }

const TransferEnding& RemoteFacet::LastTransferEnding() const { return transfer_.Report().LastEnding(); }

void RemoteFacet::CancelRunning() {
    transfer_.paste.CancelPaste();
    if (term_.pump.Transfers.Open()) term_.pump.Transfers.Cancel();
}

const std::string& RemoteFacet::NoteText() const { return term_.note.Text(); }

uint32_t RemoteFacet::CtrlCTyped() const { return keys_.CtrlCTyped; }

}  // namespace vx
