#pragma once
// What a second front end, the control channel, reads and does beside the
// window: the link's facts, the board's bytes as they arrive, sending as
// the paste and the transfers would, and the transfer's file given by name.
// Everything else it does through the session's own verbs and the keys.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "serial/link_state.h"
#include "session/tap_feed.h"
#include "transfer/transfer.h"

namespace vx {

class Terminal;
class TransferTimer;
class KeyTranslator;

struct LinkFacts {
    bool online = false;
    // Waiting for a lost or absent port to come (back).
    bool waiting = false;
    // A port being connected to in the background.
    bool connecting = false;
    std::string port;  // open, connected to, or waited for
    int32_t baud = 0;
    std::string format;
    FlowControl flow = FlowControl::None;
    // The connection the quick reconnect would open.
    std::string lastPort;
    int32_t lastBaud = 0;
    std::string lastFormat;
    FlowControl lastFlow = FlowControl::None;
    bool pasting = false;
    // An XMODEM transfer asked for, announced or running.
    bool transfer = false;
};

class RemoteFacet {
public:
    RemoteFacet(Terminal& term, TransferTimer& transfer, TapFeed& feed, KeyTranslator& keys)
        : term_(term), transfer_(transfer), feed_(feed), keys_(keys) {}

    LinkFacts Link() const;
    // The board's bytes as the GUI thread takes them, while listening.
    void SetListener(TapFeed::Listener listener) { feed_.SetListener(std::move(listener)); }
    void SetListening(bool on) { feed_.SetListening(on); }

    // Queues bytes for the board as the paste does; false (nothing sent)
    // offline, while a paste or a transfer runs, or with no room in time.
    bool Send(std::string_view bytes);
    // The paced paste of a file; false when it did not start.
    bool PasteFile(const std::string& path);
    bool Pasting() const;
    // The next transfer's file, instead of its dialog.
    void UseTransferFile(const std::string& path);
    void ForgetTransferFile();
    const TransferEnding& LastTransferEnding() const;
    // Stops the paste and asks a transfer to stop, as Alt+Z and Ctrl+C do.
    void CancelRunning();
    // The terminal's short note on the status line now.
    const std::string& NoteText() const;
    // Ctrl+C presses in the window so far.
    uint32_t CtrlCTyped() const;

private:
    Terminal& term_;
    TransferTimer& transfer_;
    TapFeed& feed_;
    KeyTranslator& keys_;
};

}  // namespace vx
