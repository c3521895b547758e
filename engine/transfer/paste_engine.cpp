/*
 * Feeds text to the device no faster than it keeps up. Begin stores prepared text in the shared
 * paste state and sets position 1, which PasteTick takes as the sign to set up timing;
 * StepOnArrival does nothing before then. After that a step sends single bytes while the last
 * escape stamp is at most a second old, and otherwise chunks, held back while PendingLines is 1 or
 * more. Positions are 1-based, and 0 means idle.
 */
#include "transfer/paste_engine.h"

#include <algorithm>
#include <string>

#include "common/control_bytes.h"
#include "transfer/prepare_text.h"

namespace vx {

FileDialogSpec PasteOpenDialog() {
    return {"Open Existing File", "Basic Files (*.BAS)|*.bas|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*", "bas",
            false};
}

void PasteEngine::PasteFromClipboard() {
    if (paste_.Active()) return;
    Begin(host_.ClipboardText());
}

void PasteEngine::PasteFromFile() {
    if (paste_.Active()) return;
    std::string text;
    if (auto path = host_.ChooseOpenFile(PasteOpenDialog())) {
        // A cancelled chooser or a failed read leaves the text empty, and Begin then starts
        // nothing.
        if (!ReadTextFileLines(*path, text)) text.clear();
    }
    Begin(text);
}

bool PasteEngine::PasteFile(const std::string& path) {
    if (paste_.Active()) return false;
    std::string text;
    if (!ReadTextFileLines(path, text)) return false;
    Begin(text);
    // A readable file may still start nothing, being empty once prepared or too long, so the state
    // gives the answer.
    return paste_.Active();
}

void PasteEngine::Begin(std::string_view raw) {
    std::string text = PrepareText(raw, true, false);
    if (text.empty()) return;
    // PasteSize is 32-bit; a text beyond that is not a paste anyone means.
    if (text.size() > static_cast<size_t>(INT32_MAX - 1)) return;
    PasteState& p = paste_;
    p.PasteText = std::move(text);
    p.PasteSize = static_cast<int32_t>(p.PasteText.size());
    p.PastePos = 1;
}

void PasteEngine::CancelPaste() {
    if (paste_.Active()) EndPaste();
}

void PasteEngine::EndPaste() { paste_.Cancel(); }

// What was queued for the old link must not reach the next one.
void PasteEngine::StopOnLostLink() {
    const int32_t total = paste_.PasteSize;
    // Both counts are taken before DiscardTx and EndPaste reset them. With 500 bytes, position 201
    // and 40 still queued, 300 + 40 = 340 were not sent. The queue may hold bytes from elsewhere,
    // hence the cap at the total below.
    const int32_t unsent = paste_.Remaining() + rings_.TxLevel();
    rings_.DiscardTx();
    EndPaste();
    host_.ShowMessage("Paste stopped: the link was lost; " + std::to_string(std::min(unsent, total)) + " of " +
                      std::to_string(total) + " bytes were not sent.");
}

void PasteEngine::PasteTick() {
    PasteState& p = paste_;
    const Millis now = clock_.Now();
    if (!p.Active() && interval_ != kIdleIntervalMs) interval_ = kIdleIntervalMs;
    if (p.PastePos == 1) {
        interval_ = kPasteIntervalMs;
        p.PasteStart = p.PasteLastSend = now;
        // Marking an escape now makes the paste begin in slow mode. If the first byte is refused,
        // the position stays 1 and this setup runs again.
        escapes_.Mark(now);
        p.PasteCrPending = false;
        link_.PendingLines.store(0, std::memory_order_release);
    }
    if (p.Active() && !link_.Online()) {
        // Offline from the start: nothing was sent, nothing to report.
        if (p.PastePos == 1) EndPaste();
        else StopOnLostLink();
        return;
    }
    // The last byte moves the position to size + 1, so the paste ends here on a later tick.
    if (p.PastePos > p.PasteSize) EndPaste();
    if (!p.Active() || !link_.Online()) return;

    if (now - escapes_.At() > kSlowModeAfterEscMs) FastModeStep(now);
    else SlowModeStep(now);
}

void PasteEngine::StepOnArrival() {
    const PasteState& p = paste_;
    // Not before the paste's first tick, which sets it up.
    if (!p.Active() || p.PastePos == 1 || p.PastePos > p.PasteSize || !link_.Online()) return;
    const Millis now = clock_.Now();
    if (now - escapes_.At() <= kSlowModeAfterEscMs) return;
    if (link_.PendingLines.load(std::memory_order_acquire) >= 1) return;
    if (!rings_.SendRoom(kChunkMax)) return;
    FastModeStep(now);
}

void PasteEngine::FastModeStep(Millis now) {
    PasteState& p = paste_;
    std::atomic<int32_t>& pending = link_.PendingLines;
    // Without this, a device that echoes no LF would hold the paste forever.
    if (now - link_.RxStamp.load(std::memory_order_acquire) > kLineSilenceMs)
        pending.store(0, std::memory_order_release);
    if (pending.load(std::memory_order_acquire) >= 1) return;

    const size_t limit = link_.PortBaud > kFastLinkBaud ? kFastLinkChunkMax : kChunkMax;
    const size_t start = static_cast<size_t>(p.PastePos - 1);
    size_t end = start;
    while (end < p.PasteText.size()) {
        const auto b = static_cast<uint8_t>(p.PasteText[end++]);
        // Counted before sending, so a quick echo finds the count already raised.
        if (b == kCr) pending.fetch_add(1, std::memory_order_acq_rel);
        if (b < 32 || end - start == limit) break;
    }
    // From position 11, "10 PRINT" and its CR make 9 bytes: end is 19 and the next position 20. A
    // refused chunk leaves the position alone and is tried again.
    if (rings_.SendText(std::string_view(p.PasteText).substr(start, end - start)))
        p.PastePos = static_cast<int32_t>(end + 1);
    p.PasteLastSend = clock_.Now();
}

void PasteEngine::SlowModeStep(Millis now) {
    PasteState& p = paste_;
    if (p.PasteCrPending) {
        const Millis rx = link_.RxStamp.load(std::memory_order_acquire);
        // After a CR the next byte waits until 300 ms have passed since both that CR and the last
        // received byte.
        if (now - p.PasteCrTime < kCrHoldMs || now - rx < kCrHoldMs) return;
    }
    const char c = p.PasteText[static_cast<size_t>(p.PastePos - 1)];
    p.PasteCrPending = static_cast<uint8_t>(c) == kCr;
    if (p.PasteCrPending) p.PasteCrTime = now;
    if (rings_.SendText(std::string_view(&c, 1))) ++p.PastePos;
    p.PasteLastSend = clock_.Now();
}

}  // namespace vx
