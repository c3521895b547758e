#include "transfer/log_commands.h"

#include "terminal/terminal.h"

namespace vx {

FileDialogSpec LogSaveDialog() { return {"Save File As", "", "", true}; }

void LogCommands::LogToFile() {
    const auto path = term_.host.ChooseSaveFile(LogSaveDialog());
    if (!path) return;
    ReceiveLog& log = term_.log;
    if (log.Open(*path, false)) {
        log.SetActive(true);
    } else {
        log.StopAndClose();
        term_.errors.Post(kErrorLogCreate);
    }
}

void LogCommands::LogToPath(const std::string& path) {
    ReceiveLog& log = term_.log;
    if (log.Open(path, true)) {
        log.SetActive(true);
    } else {
        log.StopAndClose();
        term_.errors.Post(kErrorLogCreate);
    }
}

void LogCommands::StopLogging() { term_.log.StopAndClose(); }

void LogCommands::ToggleLog() {
    ReceiveLog& log = term_.log;
    if (log.LogActive()) {
        log.StopAndClose();
        return;
    }
    if (log.Path().empty()) return;
    if (log.Open(log.Path(), true)) {
        log.SetActive(true);
    } else {
        log.StopAndClose();
        term_.errors.Post(kErrorLogAppend);
    }
}

}  // namespace vx
