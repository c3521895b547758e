#pragma once
// The host seam: what the engine asks of the user interface. The Qt window
// implements it; tests use a scripted fake that records what was shown.
// Every method has a harmless default so a host implements only what it has.
#include <optional>
#include <string>
#include <string_view>

namespace vx {

struct Connection;

enum class PromptAnswer { Abort, Retry, Ignore };

struct FileDialogSpec {
    std::string title;       // e.g. "XModem LOAD"
    std::string filter;      // e.g. "BASIC files (*.bas)|*.bas|all files|*.*"
    std::string defaultExt;  // e.g. "bas"
    bool confirmOverwrite = false;
    std::string suggestedName = {};  // a save chooser's name field, in the start folder
};

class Host {
public:
    virtual ~Host() = default;

    // A modal information box with OK.
    virtual void ShowMessage(std::string_view /*text*/) {}
    // A modal warning box with its own caption and OK (the deferred errors).
    virtual void ShowWarning(std::string_view /*caption*/, std::string_view text) { ShowMessage(text); }
    // An error dialog with OK (port open failures).
    virtual void ShowError(std::string_view /*text*/) {}
    // A warning with Abort / Retry / Ignore; closing it counts as Abort.
    virtual PromptAnswer AskAbortRetryIgnore(std::string_view /*text*/) { return PromptAnswer::Abort; }

    // File choosers: the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> ChooseOpenFile(const FileDialogSpec&) { return std::nullopt; }
    virtual std::optional<std::string> ChooseSaveFile(const FileDialogSpec&) { return std::nullopt; }

    // The connect dialog, modal, preset with choice. True when the user
    // chose OK; choice then holds the port, rate and format.
    virtual bool ChooseConnection(Connection& /*choice*/) { return false; }

    virtual std::string ClipboardText() { return {}; }
    virtual void SetClipboardText(std::string_view /*text*/) {}
};

}  // namespace vx
