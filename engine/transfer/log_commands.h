#pragma once
// The receive log's commands: "LOG to file", "STOP logging" and the Alt+L
// toggle that resumes the last log by appending to it.
#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/host.h"
#include "common/status_note.h"
#include "serial/link_state.h"
#include "transfer/receive_log.h"

namespace vx {

// the log's save dialog.
FileDialogSpec LogSaveDialog();

class LogCommands {
public:
    // What the commands work with: the log, the slot its failures are
    // posted to, the status note that says what they did.
    struct Parts {
        Clock& clock;
        Host& host;
        ReceiveLog& log;
        ErrorSlot& errors;
        StatusNote& note;
    };
    explicit LogCommands(const Parts& parts)
        : clock_(parts.clock), host_(parts.host), log_(parts.log), errors_(parts.errors), note_(parts.note) {}

    // "LOG to file": a new log in a chosen file.
    void LogToFile();
    // "STOP logging".
    void StopLogging();
    // Alt+L: stops a running log, or resumes the last file by appending.
    void ToggleLog();
    // A log in a named file, appended to, without the dialog.
    void LogToPath(const std::string& path);

private:
    // What the command did, on the status line.
    void Note(std::string text, std::string detail);

    Clock& clock_;
    Host& host_;
    ReceiveLog& log_;
    ErrorSlot& errors_;
    StatusNote& note_;
};

}  // namespace vx
