#include "transfer/paste_engine.h"

#include <algorithm>
#include <string>

#include "common/control_bytes.h"
#include "terminal/terminal.h"
#include "transfer/prepare_text.h"

namespace vx {

FileDialogSpec PasteOpenDialog() {
    return {"Open Existing File", "Basic Files (*.BAS)|*.bas|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*", "bas",
            false};
}

void PasteEngine::PasteFromClipboard() {
    if (term_.paste.Active()) return;
    Begin(term_.host.ClipboardText());
}

void PasteEngine::PasteFromFile() {
    if (term_.paste.Active()) return;
    std::string text;
    if (auto path = term_.host.ChooseOpenFile(PasteOpenDialog())) {
        if (!ReadTextFileLines(*path, text)) text.clear();
    }
    Begin(text);
}

void PasteEngine::Begin(std::string_view raw) {
    std::string text = PrepareText(raw, true, false);
    if (text.empty()) return;
    // PasteSize is 32-bit; a text beyond that is not a paste anyone means.
    if (text.size() > static_cast<size_t>(INT32_MAX - 1)) return;
    PasteState& p = term_.paste;
    p.PasteText = std::move(text);
    p.PasteSize = static_cast<int32_t>(p.PasteText.size());
    p.PastePos = 1;
}

void PasteEngine::CancelPaste() {
    if (term_.paste.Active()) EndPaste();
}

void PasteEngine::EndPaste() { term_.paste.Cancel(); }

// What was queued for the old link must not reach the next one.
void PasteEngine::StopOnLostLink() {
    const int32_t total = term_.paste.PasteSize;
    const int32_t unsent = term_.paste.Remaining() + term_.rings.TxLevel();
    term_.rings.DiscardTx();
    EndPaste();
    term_.host.ShowMessage("Paste stopped: the link was lost; " + std::to_string(std::min(unsent, total)) + " of " +
                           std::to_string(total) + " bytes were not sent.");
}

void PasteEngine::PasteTick() {
    PasteState& p = term_.paste;
    const Millis now = term_.clock.Now();
    if (!p.Active() && interval_ != kIdleIntervalMs) interval_ = kIdleIntervalMs;
    if (p.PastePos == 1) {
        interval_ = kPasteIntervalMs;
        p.PasteStart = p.PasteLastSend = now;
        term_.vt.EscStamp = now;
        p.PasteCrPending = false;
        term_.link.PendingLines.store(0, std::memory_order_release);
    }
    if (p.Active() && !term_.Online()) {
        // Offline from the start: nothing was sent, nothing to report.
        if (p.PastePos == 1) EndPaste();
        else StopOnLostLink();
        return;
    }
    if (p.PastePos > p.PasteSize) EndPaste();
    if (!p.Active() || !term_.Online()) return;

    if (now - term_.vt.EscStamp > kSlowModeAfterEscMs) FastModeStep(now);
    else SlowModeStep(now);
}

void PasteEngine::StepOnArrival() {
    const PasteState& p = term_.paste;
    // Not before the paste's first tick, which sets it up.
    if (!p.Active() || p.PastePos == 1 || p.PastePos > p.PasteSize || !term_.Online()) return;
    const Millis now = term_.clock.Now();
    if (now - term_.vt.EscStamp <= kSlowModeAfterEscMs) return;
    if (term_.link.PendingLines.load(std::memory_order_acquire) >= 1) return;
    if (!term_.rings.SendRoom(kChunkMax)) return;
    FastModeStep(now);
}

void PasteEngine::FastModeStep(Millis now) {
    PasteState& p = term_.paste;
    std::atomic<int32_t>& pending = term_.link.PendingLines;
    if (now - term_.link.RxStamp.load(std::memory_order_acquire) > kLineSilenceMs)
        pending.store(0, std::memory_order_release);
    if (pending.load(std::memory_order_acquire) >= 1) return;

    const size_t limit = term_.link.PortBaud > kFastLinkBaud ? kFastLinkChunkMax : kChunkMax;
    const size_t start = static_cast<size_t>(p.PastePos - 1);
    size_t end = start;
    while (end < p.PasteText.size()) {
        const auto b = static_cast<uint8_t>(p.PasteText[end++]);
        if (b == kCr) pending.fetch_add(1, std::memory_order_acq_rel);
        if (b < 32 || end - start == limit) break;
    }
    if (term_.rings.SendText(std::string_view(p.PasteText).substr(start, end - start)))
        p.PastePos = static_cast<int32_t>(end + 1);
    p.PasteLastSend = term_.clock.Now();
}

void PasteEngine::SlowModeStep(Millis now) {
    PasteState& p = term_.paste;
    if (p.PasteCrPending) {
        const Millis rx = term_.link.RxStamp.load(std::memory_order_acquire);
        if (now - p.PasteCrTime < kCrHoldMs || now - rx < kCrHoldMs) return;
    }
    const char c = p.PasteText[static_cast<size_t>(p.PastePos - 1)];
    p.PasteCrPending = static_cast<uint8_t>(c) == kCr;
    if (p.PasteCrPending) p.PasteCrTime = now;
    if (term_.rings.SendText(std::string_view(&c, 1))) ++p.PastePos;
    p.PasteLastSend = term_.clock.Now();
}

}  // namespace vx
