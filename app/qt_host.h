#pragma once
// The host seam on Qt: message boxes, the Abort/Retry/Ignore prompt, file
// choosers, the clipboard and the caption.
#include <QFontMetrics>
#include <QString>
#include <functional>
#include <map>
#include <utility>

#include "common/host.h"

class QFileDialog;
class QWidget;

namespace vx {

// After a dialog: the window gets the keyboard back, also where no window
// manager would give it (a dialog without a parent, a bare X server).
// Nothing while another modal window is open.
void ReturnKeysTo(QWidget* window);

class QtHost final : public Host {
public:
    // Caption changes go to the window; dialogs are centred on it.
    explicit QtHost(QWidget* window = nullptr) : window_(window) {}
    void SetWindow(QWidget* window) { window_ = window; }
    // Folder the file choosers start in; each choice moves it to the
    // chosen file's folder.
    void SetStartFolder(const QString& folder) { startFolder_ = folder; }
    const QString& StartFolder() const { return startFolder_; }
    // The connect dialog the window shows.
    void SetConnectionChooser(std::function<bool(Connection&)> choose) { chooseConnection_ = std::move(choose); }

    void ShowMessage(std::string_view text) override;
    void ShowWarning(std::string_view caption, std::string_view text) override;
    void ShowError(std::string_view text) override;
    PromptAnswer AskAbortRetryIgnore(std::string_view text) override;

    std::optional<std::string> ChooseOpenFile(const FileDialogSpec& spec) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogSpec& spec) override;

    bool ChooseConnection(Connection& choice) override { return chooseConnection_ && chooseConnection_(choice); }

    std::string ClipboardText() override;
    void SetClipboardText(std::string_view text) override;

    void SetCaption(std::string_view caption, std::string_view title);

    // The application title ("offline", "COM3:38400"): the title of the
    // message boxes.
    const QString& ApplicationTitle() const { return appTitle_; }

private:
    // Runs a prepared chooser; remembers the folder and, by title, the file.
    std::optional<std::string> RunFileDialog(QFileDialog& d, const FileDialogSpec& spec);

    QWidget* window_;
    QString startFolder_;
    std::function<bool(Connection&)> chooseConnection_;
    // The file last chosen in each chooser, offered again in the same folder.
    std::map<std::string, QString> lastFile_;
    QString appTitle_ = QStringLiteral("Vexilon64");
};

// From now on every host's boxes go to standard error as one line each
// (the program is ending on a signal: no one is there to press OK).
void BoxesToStandardErrorFromNowOn();

// A box's text as one line: its line breaks and runs of blanks one space.
std::string OneLineText(std::string_view text);

// "BASIC files (*.bas)|*.bas|all files|*.*" -> "BASIC files (*.bas);;all files (*.*)"
QString QtFileFilter(const std::string& pipeFilter);

// Bytes as the device sees them <-> text (one byte per character).
QString BytesToText(std::string_view bytes);
std::string TextToBytes(const QString& text);

// A message, caption or note as the user reads it: file and port names are
// the system's UTF-8; bytes that are no UTF-8 are taken one per character.
QString ShownText(std::string_view text);

// The text with each word (names have no spaces to wrap at) that is wider
// than width broken into pieces that fit, and a word that would take more
// than maxPieces pieces shortened in its middle first; the box wraps at
// the spaces itself.
QString FitLines(const QString& text, const QFontMetrics& metrics, int width, int maxPieces = 8);

}  // namespace vx
