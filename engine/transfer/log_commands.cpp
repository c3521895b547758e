/*
 * Starts, stops and resumes the receive log on the user's command. Each start opens the file first
 * and only then sets the log active; a failed open closes the log and posts an error instead of a
 * note. The path held by the log is the only memory of what ToggleLog can resume.
 */
#include "transfer/log_commands.h"

#include <filesystem>

#include "common/platform_files.h"

namespace vx {

namespace {
// The note names the file; its tooltip gives the whole path.
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}  // namespace

FileDialogSpec LogSaveDialog() { return {"Save File As", "", "", true}; }

void LogCommands::LogToFile() {
    const auto path = host_.ChooseSaveFile(LogSaveDialog());
    // A cancelled dialog changes nothing, so a log already running goes on.
    if (!path) return;
    ReceiveLog& log = log_;
    if (log.Open(*path, false)) {
        log.SetActive(true);
        Note("logging to " + FileName(*path), *path);
    } else {
        log.StopAndClose();
        errors_.Post(kErrorLogCreate);
    }
}

void LogCommands::LogToPath(const std::string& given) {
    // As the save dialog gives it: the notes name it as the system writes paths.
    const std::string path = NativePath(given);
    ReceiveLog& log = log_;
    if (log.Open(path, true)) {
        log.SetActive(true);
        Note("logging to " + FileName(path), path + " (appended to)");
    } else {
        log.StopAndClose();
        errors_.Post(kErrorLogCreate);
    }
}

void LogCommands::StopLogging() {
    ReceiveLog& log = log_;
    // Taken before the close, so that stopping when nothing was running posts no note. The path is
    // read after it, so the log must keep its path once closed.
    const bool wasLogging = log.LogActive();
    log.StopAndClose();
    if (wasLogging) Note("logging stopped: " + FileName(log.Path()), log.Path());
}

void LogCommands::ToggleLog() {
    ReceiveLog& log = log_;
    if (log.LogActive()) {
        StopLogging();
        return;
    }
    // With no earlier log there is no file to append to, which is reported as a note and not as an
    // error.
    if (log.Path().empty()) {
        Note("no log to resume", "Alt+L resumes the last log; start one with \"LOG to file\" in the menu");
        return;
    }
    if (log.Open(log.Path(), true)) {
        log.SetActive(true);
        Note("logging resumed: " + FileName(log.Path()), log.Path() + " (appended to)");
    } else {
        log.StopAndClose();
        errors_.Post(kErrorLogAppend);
    }
}

void LogCommands::Note(std::string text, std::string detail) {
    note_.Post(std::move(text), std::move(detail), clock_.Now());
}

}  // namespace vx
