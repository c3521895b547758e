#pragma once
// A file transfer as the transfer timer runs it, whatever its protocol: it
// starts on the link that is up, takes steps (each reads what the device
// sent so far, answers it and returns), and asks for its file through a
// question the timer answers after the step returned, so no chooser opens
// inside a step. How transfers end (a note, a box, the last ending for the
// control channel) is the same for every protocol: TransferReport.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/host.h"
#include "common/status_note.h"
#include "common/text_output.h"
#include "serial/link_state.h"
#include "serial/rings.h"
#include "transfer/transfer_requests.h"

namespace vx {

// Two CANs in a row: what a receiver or sender takes as "stop".
inline constexpr std::string_view kCanCan = "\x18\x18";

// How the last transfer ended: serial counts the ends, words are what the
// note or box said.
struct TransferEnding {
    uint32_t serial = 0;
    bool ok = false;
    std::string words;
};

// Every end of a transfer goes through here; also the file a remote command
// gave instead of the chooser, and the name the save chooser suggests.
class TransferReport {
public:
    // What the save chooser suggests before any file was sent or saved.
    static constexpr const char* kDefaultSaveName = "program.bas";

    TransferReport(Clock& clock, Host& host, StatusNote& note) : clock_(clock), host_(host), note_(note) {}

    // The next transfer uses this file instead of asking for one (a remote
    // command: no dialog, and a failure is a note rather than a box).
    // ForgetFile drops it when no transfer took it up.
    void UseFile(std::string path) { given_ = std::move(path); }
    void ForgetFile() { given_.reset(); }
    const std::optional<std::string>& GivenFile() const { return given_; }

    // Keeps the ending without telling the user.
    void Record(bool ok, const std::string& words);
    // A note on the status line.
    void Ended(bool ok, std::string words);
    // A message box, or a note for a transfer whose file was given. The
    // box waits for ShowBoxes: a box's event loop never runs inside a step.
    void Failed(std::string words);
    // The boxes of the transfers that failed since the last call.
    void ShowBoxes();
    void Note(std::string text);
    const TransferEnding& LastEnding() const { return ending_; }

    // The name of the file last sent or saved, the save chooser's suggestion.
    const std::string& LastFileName() const { return lastFileName_; }
    void RememberFile(const std::string& path);

private:
    Clock& clock_;
    Host& host_;
    StatusNote& note_;
    std::optional<std::string> given_;
    std::vector<std::string> boxes_;
    TransferEnding ending_;
    std::string lastFileName_ = kDefaultSaveName;
};

// What a transfer works with: the rings it alone reads and writes while it
// runs, the requests it closes, the screen for its progress, the report.
struct TransferParts {
    Clock& clock;
    ByteRings& rings;
    // The link a transfer belongs to: it ends when that one goes.
    LinkStatus& link;
    TransferRequests& requests;
    TextOutput& text;
    TransferReport& report;
};

// A file the running transfer waits for: one to send, or the received
// bytes to save. Asked once; the answer goes to Transfer::FileAnswered.
struct FileAsk {
    FileDialogSpec dialog;  // a save chooser suggests its name
    bool save = false;
    std::string data;  // a save: the bytes to write
};

class Transfer {
public:
    virtual ~Transfer() = default;
    // Starts on the link that is up now.
    virtual void Start() = 0;
    // One step: what the device sent is taken and answered; the time-outs
    // are checked. A step while the transfer waits for its file does nothing.
    virtual void Step() = 0;
    // Not ended yet (waiting for its file counts).
    virtual bool Busy() const = 0;
    // The port closes on purpose or the program ends: drops what it holds
    // and ends at once (the timer tells the device).
    virtual void Abandon() = 0;
    // The file question, handed out once; nothing while none is due.
    virtual std::optional<FileAsk> TakeFileAsk() = 0;
    // Asked and not answered yet.
    virtual bool AwaitsFile() const = 0;
    // The answer: the chosen file (nothing: the chooser was cancelled) and,
    // for a save, whether the bytes were written there.
    virtual void FileAnswered(const std::optional<std::string>& path, bool written) = 0;
};

}  // namespace vx
