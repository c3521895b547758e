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
    f.port = f.online ? link.PortName : link.WaitingFor;
    f.baud = f.online ? link.PortBaud : 0;
    f.format = f.online ? link.LastFormat : "";
    f.flow = link.LastFlow;
    f.lastPort = link.LastPort.empty() ? link.GoodPort : link.LastPort;
    f.lastBaud = link.LastPort.empty() ? link.GoodBaud : link.LastBaud;
    f.lastFormat = link.LastPort.empty() ? link.GoodFormat : link.LastFormat;
    f.lastFlow = link.LastPort.empty() ? link.GoodFlow : link.LastFlow;
    f.pasting = term_.Pasting();
    f.transfer = transfer_.xmodem.Busy() || term_.pump.Transfers.Open();
    return f;
}

bool RemoteFacet::Send(std::string_view bytes) {
    if (!term_.Online() || term_.Pasting() || term_.pump.Transfers.HoldsKeys()) return false;
    return term_.rings.SendText(bytes);
}

bool RemoteFacet::PasteFile(const std::string& path) {
    if (!term_.Online() || term_.pump.Transfers.Open()) return false;
    return transfer_.paste.PasteFile(path);
}

bool RemoteFacet::Pasting() const { return term_.Pasting(); }

void RemoteFacet::UseTransferFile(const std::string& path) { transfer_.xmodem.UseFile(path); }

void RemoteFacet::ForgetTransferFile() { transfer_.xmodem.ForgetFile(); }

const XmodemEngine::Ending& RemoteFacet::LastTransferEnding() const { return transfer_.xmodem.LastEnding(); }

void RemoteFacet::CancelRunning() {
    transfer_.paste.CancelPaste();
    if (term_.pump.Transfers.Open()) term_.pump.Transfers.Cancel();
}

const std::string& RemoteFacet::NoteText() const { return term_.note.Text(); }

uint32_t RemoteFacet::CtrlCTyped() const { return keys_.CtrlCTyped; }

}  // namespace vx
