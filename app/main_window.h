#pragma once
// MainWindow: the frame around one TerminalView. It has the popup menu, the
// window's geometry and zoom, the screen font, the configuration file, the
// fade and the exit; the view has the session and everything that shows it.
#include <QFont>
#include <QWidget>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "screen_font.h"
#include "terminal/screen_zoom.h"
#include "terminal_view.h"

class QAction;
class QMenu;

namespace vx {

class MainWindow final : public QWidget, private ViewFrame {
    Q_OBJECT
public:
    using Options = TerminalView::Options;

    explicit MainWindow(Options options);
    ~MainWindow() override;

    TerminalView& View() { return *view_; }
    QMenu* PopupMenu() const { return popup_; }
    const ScreenFontSpec& ScreenFont() const { return screenFont_; }

    // The program's own path with its extension replaced by ".pal".
    static QString DefaultPalettePath();

    // --- activation and shut-down ---
    void OnActivated();
    void OnDeactivated();
    void ShutDown();
    // Closes the window for a signal: whatever goes wrong on the way out
    // (a settings file that cannot be written) goes to standard error, for
    // no box may hold the program up.
    void CloseForSignal();

    // --- screen font and zoom ---
    void ChooseScreenFont();
    // The dialog's answer: a proportional face is refused with a message.
    bool UseDialogFont(const QFont& chosen);
    // The font change after the dialog; false when it was refused.
    bool ApplyScreenFont(const ScreenFontSpec& font);
    // The "zoom" menu's choice (kept in the settings) and the factor in force.
    void ChooseZoom(ZoomChoice choice);
    ZoomChoice ZoomSetting() const { return zoomChoice_; }

    // --- popup menu ---
    void PreparePopupMenu();
    void ChooseFontColour(int choice);
    void ChooseDimmableText(int mode);
    void ChooseDiagnostics(int item);
    void ExitCommand();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // --- ViewFrame ---
    void SetFrameAlpha(int alpha) override;
    void OpenMenuAt(const QPoint& globalPos, bool markFirst) override;

    void StartUp();
    void LoadConfiguration();
    void BuildPopupMenu();
    void MarkColourMenus();
    void LayoutWindow();
    // The screen at the zoom in force, and the window around it.
    void LayoutScreen();
    void CentreOnWorkArea();
    int ZoomFitting() const;
    // The font limits of the "screen font" command for a font from the
    // configuration file: true when its cells are wide enough and the
    // window fits on the screen.
    bool ScreenFontFits(const ScreenFontSpec& font) const;
    void FadeOut();
    // The session of the view the menu's commands are for.
    Session& ViewSession() { return view_->TerminalSession(); }

    TerminalView* view_ = nullptr;
    ScreenFontSpec screenFont_;
    bool firstActivation_ = true;
    bool destroyed_ = false;
    std::string configPath_;
    // The extra settings as loaded.
    std::map<std::string, std::string> configExtras_;
    // False when the file at start-up could neither be read nor kept:
    // writing it at exit would lose it.
    bool saveConfigAtExit_ = true;

    QMenu* popup_ = nullptr;
    QAction* connectItem_ = nullptr;
    QAction* disconnectItem_ = nullptr;
    QAction* logToFileItem_ = nullptr;
    QAction* stopLoggingItem_ = nullptr;
    QAction* pasteMenu_ = nullptr;
    QAction* pasteClipboardItem_ = nullptr;
    QAction* pasteFileItem_ = nullptr;
    QAction* cancelPasteItem_ = nullptr;
    QAction* autoReconnectItem_ = nullptr;
    QAction* lfReturnsCarriageItem_ = nullptr;
    QAction* receiveCrcItem_ = nullptr;
    // The transfer table's menu items, in its order.
    std::vector<QAction*> transferItems_;
    QAction* monitorItem_ = nullptr;
    QAction* logTimestampsItem_ = nullptr;
    QAction* logRawItem_ = nullptr;
    std::array<QAction*, 8> fontColourItems_{};
    std::array<QAction*, 3> dimmableTextItems_{};
    std::array<QAction*, 4> historyLinesItems_{};
    std::array<QAction*, 3> diagnosticsItems_{};
    std::array<QAction*, 3> enterSendsItems_{};
    ZoomChoice zoomChoice_ = ZoomChoice::X1;
    std::array<QAction*, 4> zoomItems_{};
};

}  // namespace vx
