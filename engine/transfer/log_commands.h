#pragma once
// The receive log's commands: "LOG to file", "STOP logging" and the Alt+L
// toggle that resumes the last log by appending to it.
#include <cstdint>
#include <string>

#include "common/host.h"

namespace vx {

class Terminal;

// the log's save dialog.
FileDialogSpec LogSaveDialog();

// Error codes of the deferred slot.

class LogCommands {
public:
    explicit LogCommands(Terminal& term) : term_(term) {}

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

    Terminal& term_;
};

}  // namespace vx
