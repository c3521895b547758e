// The message boxes of the Qt host: the deferred error box's caption and
// icon, and the Abort / Retry / Ignore prompt's button order and answers;
// the save chooser's suggested name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "support/app_support.h"
#include "qt_host.h"

namespace vx::test {
namespace {

// Runs look on the next modal box once it is up.
void OnNextBox(std::function<void(QMessageBox*)> look) {
    // The timer fires only when an event loop runs, which is normally the loop of the modal box
    // itself. The callback is captured by value because this function has returned by then.
    QTimer::singleShot(0, [look] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            look(box);
        } else {
            // No message box is up yet, so the check queues itself again for the next turn of the
            // loop.
            OnNextBox(look);
        }
    });
}

TEST(QtHostBoxes, DeferredErrorBoxHasItsCaptionAndAWarningIcon) {
    App();
    QtHost host;
    // This caption differs from the title passed below, so the test would notice if the box used
    // the host's caption instead.
    host.SetCaption("offline caption", "offline");
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Queued before the box is shown, since the expectations read title and icon as soon as
    // ShowWarning returns.
    OnNextBox([&](QMessageBox* box) {
        title = box->windowTitle();
        icon = box->icon();
        // Closes the box, which ends its modal loop and lets the test go on.
        box->accept();
    });
    host.ShowWarning("Vexilon - Error", "\r      Selected font size is too small      \r");
    EXPECT_EQ(title, "Vexilon - Error");
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST(QtHostBoxes, AbortRetryIgnoreInThatOrderAndEachAnswers) {
    App();
    QtHost host;
    const struct {
        const char* click;  // object name of the button pressed; empty: Escape
        PromptAnswer answer;
    } cases[] = {{"AbortButton", PromptAnswer::Abort},
                 {"RetryButton", PromptAnswer::Retry},
                 {"IgnoreButton", PromptAnswer::Ignore},
                 {"", PromptAnswer::Abort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        QStringList order;
        OnNextBox([&](QMessageBox* box) {
            std::vector<QAbstractButton*> buttons;
            for (QAbstractButton* b : box->buttons())
                if (b->isVisible()) buttons.push_back(b);
            // The list from buttons() need not follow the layout, so the visible ones are sorted
            // by their x on the screen, which is the order a user reads.
            std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
                return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
            });
            // The ampersand only marks the shortcut letter, so it is removed before comparing.
            for (QAbstractButton* b : buttons) order << b->text().remove('&');
            if (*c.click) {
                box->findChild<QPushButton*>(c.click)->click();
            } else {
                // Rejecting ends the box without pressing a button, and the host must report that
                // as Abort.
                box->reject();
            }
        });
        EXPECT_EQ(host.AskAbortRetryIgnore("Serial I/O error: SetCommState failed"), c.answer);
        EXPECT_EQ(order, (QStringList{"Abort", "Retry", "Ignore"}));
    }
}

// The save chooser opens with the suggested name in its name field, in
// the start folder; without one the field is empty.
TEST(QtHostFileChoosers, TheSaveChooserShowsTheSuggestedName) {
    App();
    QtHost host;
    host.SetStartFolder(QDir::tempPath());
    for (const char* name : {"program.bas", ""}) {
        SCOPED_TRACE(name);
        QString shown = "(no dialog)";
        QStringList selected;
        std::function<void()> look = [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) {
                QTimer::singleShot(0, look);
                return;
            }
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) shown = edit->text();
            selected = d->selectedFiles();
            d->reject();
        };
        QTimer::singleShot(0, look);
        FileDialogSpec spec{"XModem SAVE", "", "bas", true, name};
        EXPECT_EQ(host.ChooseSaveFile(spec), std::nullopt);
        EXPECT_EQ(shown.toStdString(), name);
        if (*name) {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected.front(), QDir(QDir::tempPath()).filePath(name));
        }
    }
}

}  // namespace
}  // namespace vx::test
