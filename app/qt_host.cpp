/*
 * Carries out the program's requests for message boxes, file choosers, clipboard access and
 * captions with Qt widgets. Box text is decoded, has its overlong words broken to the box's width
 * and is then shown modally, after which the keyboard goes back to the window. Once a process-wide
 * flag is set, box text goes to standard error instead and no box opens. File choosers share one
 * start folder and remember the last file by title. Text for the user is read as UTF-8 where
 * valid, while clipboard bytes map one to one to characters.
 */
#include "qt_host.h"

#include "control_names.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace vx {

namespace {

// Where a line of a message is broken: after a separator of the name when
// one is near the end of the piece, else at the width.
qsizetype BreakAt(const QString& line, qsizetype from, qsizetype fits) {
    // Searches only the later half of the piece, so a separator near its start cannot leave a very
    // short line. With from 0 and fits 10 it looks at characters 9 down to 5; a '/' at 7 gives 8,
    // which keeps the separator at the end of its line.
    for (qsizetype k = from + fits; k > from + fits / 2; --k)
        if (QStringLiteral("/-_.,:").contains(line[k - 1])) return k;
    return from + fits;
}

// The longest run of line from `from` that fits width (at least one character).
qsizetype PieceLength(const QString& line, qsizetype from, const QFontMetrics& metrics, int width) {
    // Starts at 1 even if that character is wider than width, so FitWord's loop moves forward on
    // each pass.
    qsizetype n = 1;
    while (from + n < line.size() && metrics.horizontalAdvance(line.mid(from, n + 1)) <= width) ++n;
    return n;
}

// A word (a run without spaces, as names are) wider than width is broken
// into pieces that fit; the box wraps the rest at its spaces itself.
QString FitWord(QString word, const QFontMetrics& metrics, int width, int maxPieces) {
    if (metrics.horizontalAdvance(word) <= width) return word;
    // The target is a little under maxPieces full widths, as pieces rarely fill their line. With
    // width 400, 8 pieces and an average character of 7, a word over 3200 is cut to 3200 - 56 =
    // 3144.
    if (metrics.horizontalAdvance(word) > width * maxPieces)
        word = metrics.elidedText(word, Qt::ElideMiddle, width * maxPieces - metrics.averageCharWidth() * maxPieces);
    QString out;
    for (qsizetype from = 0; from < word.size();) {
        const qsizetype fits = PieceLength(word, from, metrics, width);
        // The last piece is taken whole; looking for a separator there would split a rest that
        // already fits.
        const qsizetype end = from + fits >= word.size() ? word.size() : BreakAt(word, from, fits);
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += word.mid(from, end - from);
        from = end;
    }
    return out;
}

QString FitLine(const QString& line, const QFontMetrics& metrics, int width, int maxPieces) {
    // The split keeps empty parts, so runs of spaces come back unchanged from the join.
    QStringList words = line.split(QLatin1Char(' '));
    for (QString& w : words) w = FitWord(w, metrics, width, maxPieces);
    return words.join(QLatin1Char(' '));
}

// The texts are the system's own, spaces and CRs included: shown as given,
// only long lines broken so the box fits the screen.
void SetBoxText(QMessageBox& box, std::string_view text) {
    // Plain text keeps names with '<' or '&' from being read as markup.
    box.setTextFormat(Qt::PlainText);
    // The width is half the available screen, at most 400: a 1920 pixel screen gives 400, a 640
    // pixel one 320.
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    // About the width the box gives its text before it wraps.
    const int width = std::min(400, screen ? screen->availableGeometry().width() / 2 : 400);
    box.setText(FitLines(ShownText(text), QFontMetrics(box.font()), width));
}

QMessageBox::StandardButton RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, std::string_view text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape) {
    QMessageBox box(icon, title, QString(), buttons, parent);
    SetBoxText(box, text);
    box.setEscapeButton(escape);
    const int result = box.exec();
    // Only after exec has returned, as ReturnKeysTo does nothing while a modal window, this box
    // included, is open.
    ReturnKeysTo(parent);
    // If the box closed without a button, exec's result names none, so the escape button stands in
    // as the answer.
    if (box.clickedButton() == nullptr) return escape;
    return static_cast<QMessageBox::StandardButton>(result);
}

}  // namespace

void ReturnKeysTo(QWidget* window) {
    if (window && window->isVisible() && !QApplication::activeModalWidget()) window->activateWindow();
}

QString BytesToText(std::string_view bytes) {
    // The size is passed along, so zero bytes inside the text are kept. Bytes 0x80 to 0xFF become
    // U+0080 to U+00FF, which TextToBytes turns back.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString ShownText(std::string_view text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Must be a QString, not auto: decode returns a lazy object, and hasError knows the outcome
    // only after the conversion has run.
    const QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // One bad sequence makes the whole text fall back to one character per byte, so the two
    // readings are never mixed.
    return utf8.hasError() ? BytesToText(text) : decoded;
}

QString FitLines(const QString& text, const QFontMetrics& metrics, int width, int maxPieces) {
    QString out;
    qsizetype start = 0;
    // Runs one step past the end so that the last line, which has no break after it, is fitted
    // too. CR and LF are copied as they stand; a CRLF pair just has an empty line between its two
    // characters.
    for (qsizetype k = 0; k <= text.size(); ++k) {
        if (k < text.size() && text[k] != QLatin1Char('\r') && text[k] != QLatin1Char('\n')) continue;
        out += FitLine(text.mid(start, k - start), metrics, width, maxPieces);
        if (k < text.size()) out += text[k];
        start = k + 1;
    }
    return out;
}

std::string TextToBytes(const QString& text) {
    // Only Latin-1 characters survive this, so it suits device bytes and not paths; the file
    // choosers return UTF-8 through toStdString.
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString QtFileFilter(const std::string& pipeFilter) {
    const QStringList parts = QString::fromStdString(pipeFilter).split('|');
    QStringList out;
    // Takes name and pattern in pairs; a last part without a partner is dropped.
    // "Text|*.txt;*.log" becomes "Text (*.txt *.log)", and a name that already contains its
    // patterns is left alone.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << (name.contains(patterns) ? name : name + " (" + patterns + ")");
    }
    return out.join(";;");
}

std::string OneLineText(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        // Drops leading blanks and all but the first of a run, so at most one space is left at the
        // end: "a\r\n  b " becomes "a b".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

namespace {
std::atomic<bool> g_boxesToStderr{false};
bool ToStandardError(std::string_view text) {
    // Relaxed order is enough, since the flag guards no other data.
    if (!g_boxesToStderr.load(std::memory_order_relaxed)) return false;
    std::fprintf(stderr, "vexilon64: %s\n", OneLineText(text).c_str());
    return true;
}
}  // namespace

// There is no way back. The flag is read as a box is about to open, so one already on screen
// stays.
void BoxesToStandardErrorFromNowOn() { g_boxesToStderr.store(true, std::memory_order_relaxed); }

void QtHost::ShowMessage(std::string_view text) {
    if (ToStandardError(text)) return;
    RunBox(window_, QMessageBox::Information, appTitle_, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtHost::ShowWarning(std::string_view caption, std::string_view text) {
    if (ToStandardError(text)) return;
    // The caller's caption replaces the application title here; on standard error the caption is
    // not printed.
    RunBox(window_, QMessageBox::Warning, ShownText(caption), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtHost::ShowError(std::string_view text) {
    if (ToStandardError(text)) return;
    RunBox(window_, QMessageBox::Critical, appTitle_, text, QMessageBox::Ok, QMessageBox::Ok);
}

PromptAnswer QtHost::AskAbortRetryIgnore(std::string_view text) {
    // With no one to answer, the result is the same as for Escape.
    if (ToStandardError(text)) return PromptAnswer::Abort;
    QMessageBox box(QMessageBox::Warning, appTitle_, QString(), QMessageBox::NoButton, window_);
    SetBoxText(box, text);
    // The standard buttons are laid out by role in the platform's order
    // (Retry and Ignore before Abort on most desktops); buttons of one role
    // keep the order they were added in.
    QPushButton* abort = box.addButton(QStringLiteral("&Abort"), QMessageBox::ActionRole);
    QPushButton* retry = box.addButton(QStringLiteral("&Retry"), QMessageBox::ActionRole);
    QPushButton* ignore = box.addButton(QStringLiteral("&Ignore"), QMessageBox::ActionRole);
    abort->setObjectName("AbortButton");
    retry->setObjectName("RetryButton");
    ignore->setObjectName("IgnoreButton");
    box.setDefaultButton(retry);
    // Enter answers Retry and Escape Abort.
    box.setEscapeButton(abort);
    box.exec();
    ReturnKeysTo(window_);
    // For buttons added by text, exec's return value is not a usable answer, so the clicked button
    // is compared. Whatever is neither Retry nor Ignore counts as Abort.
    if (box.clickedButton() == retry) return PromptAnswer::Retry;
    if (box.clickedButton() == ignore) return PromptAnswer::Ignore;
    return PromptAnswer::Abort;
}

std::optional<std::string> QtHost::RunFileDialog(QFileDialog& d, const FileDialogSpec& spec) {
    // Set first, because the bare file names selected below are resolved against it.
    d.setDirectory(startFolder_);
    if (!spec.defaultExt.empty()) d.setDefaultSuffix(QString::fromStdString(spec.defaultExt));
    const auto last = lastFile_.find(spec.title);
    if (!spec.suggestedName.empty()) {
        d.selectFile(QString::fromStdString(spec.suggestedName));
    } else if (last != lastFile_.end()) {
        const QFileInfo file(last->second);
        // A remembered file is offered only while its folder is still the start folder. After
        // "/a/x.bas", x.bas is offered in "/a", but not once another chooser has moved the start
        // to "/b".
        if (QFileInfo(file.absolutePath()) == QFileInfo(startFolder_)) d.selectFile(file.fileName());
    }
    // Its widgets are there once it shows.
    QTimer::singleShot(0, &d, [&d] { NameControls(&d); });
    const bool accepted = d.exec() == QDialog::Accepted;
    ReturnKeysTo(window_);
    // A cancelled chooser leaves the start folder and the remembered file as they were.
    if (!accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = d.selectedFiles().front();
    // The folder is shared by all choosers, the file is kept per title; two choosers with the same
    // title share one memory.
    startFolder_ = QFileInfo(chosen).absolutePath();
    lastFile_[spec.title] = chosen;
    // Qt's dialogs answer with forward slashes everywhere; the path goes
    // into notes and messages as Windows writes it (C:\Users\...).
    return QDir::toNativeSeparators(chosen).toStdString();
}

std::optional<std::string> QtHost::ChooseOpenFile(const FileDialogSpec& spec) {
    QFileDialog d(window_, QString::fromStdString(spec.title), startFolder_, QtFileFilter(spec.filter));
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(d, spec);
}

std::optional<std::string> QtHost::ChooseSaveFile(const FileDialogSpec& spec) {
    QFileDialog d(window_, QString::fromStdString(spec.title), startFolder_, QtFileFilter(spec.filter));
    d.setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet, unlike ExistingFile in the open chooser.
    d.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default and its option switches that off, hence the negation.
    d.setOption(QFileDialog::DontConfirmOverwrite, !spec.confirmOverwrite);
    return RunFileDialog(d, spec);
}

std::string QtHost::ClipboardText() { return TextToBytes(QGuiApplication::clipboard()->text()); }

void QtHost::SetClipboardText(std::string_view text) { QGuiApplication::clipboard()->setText(BytesToText(text)); }

void QtHost::SetCaption(std::string_view caption, std::string_view title) {
    // The title is kept even without a window, as later boxes use it; the caption is applied only
    // if there is a window now.
    appTitle_ = ShownText(title);
    if (window_) window_->setWindowTitle(ShownText(caption));
}

}  // namespace vx
