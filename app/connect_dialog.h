#pragma once
// ConnectDialog, the connect dialog: the serial ports present (with their
// stable by-id names), the offered baud rates, the line format with its menu
// and the flow control. It edits one Connection
// and answers OK or Cancel; the main window opens the port.
#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "serial/connect_flow.h"
#include "serial/port_list.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

namespace vx {

// What the dialog asks of the system. Empty members take the real ones:
// ListPorts, PortExists, the keyboard's Ctrl state, the system clock.
struct ConnectDialogSeams {
    std::function<std::vector<PortEntry>()> listPorts;
    std::function<bool(const std::string&)> portExists;
    std::function<bool()> ctrlHeld;
    Clock* clock = nullptr;
};

// Draws a port entry of the drop-down list with the USB product name
// beside the device path; the entry's own text stays the path.
class PortItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kProductRole = Qt::UserRole + 1;
    static QString ListText(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class ConnectDialog final : public QDialog, private PortWaitWindow {
    Q_OBJECT
public:
    explicit ConnectDialog(Connection& choice, ConnectDialogSeams seams = {});
    ~ConnectDialog() override;

    QComboBox* PortBox() const { return portBox_; }
    QComboBox* BaudBox() const { return baudBox_; }
    QCheckBox* EditCheck() const { return editCheck_; }
    QLabel* FormatLabel() const { return formatLabel_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* OkButton() const { return okButton_; }
    QMenu* FormatMenu() const { return formatMenu_; }
    QPushButton* FormatButton() const { return formatButton_; }
    QComboBox* FlowBox() const { return flowBox_; }

    void StartUp();
    void PortListDropDown();
    // True when the key is swallowed.
    bool ChoiceBoxKeyDown(QComboBox* sender, int virtualKey);
    void FormatChosen(QAction* sender);
    void CancelPressed();
    void OkPressed();

    // The title bar's close button is Cancel, except during the Ctrl+OK
    // wait, which no button can break off either.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildWidgets();
    void BuildFormatMenu();
    void FillPortList();
    void ShowWaitPhase(Phase phase) override;
    void ShowTimeLeft(std::string_view text) override;
    void ProcessEvents() override;

    Connection& choice_;
    ConnectDialogSeams seams_;
    SystemClock systemClock_;
    bool waiting_ = false;

    QFrame* body_ = nullptr;
    QLabel* portHeading_ = nullptr;
    QLabel* baudHeading_ = nullptr;
    QComboBox* portBox_ = nullptr;
    QComboBox* baudBox_ = nullptr;
    QCheckBox* editCheck_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QMenu* formatMenu_ = nullptr;
    QLabel* formatHeading_ = nullptr;
    QPushButton* formatButton_ = nullptr;
    QLabel* flowHeading_ = nullptr;
    QComboBox* flowBox_ = nullptr;
};

// The connect command's dialog step: shows ConnectDialog modally with dialogOpen
// on, and off again however it ends. True when the user chose OK; choice
// then holds the port, rate and format.
bool RunConnectDialog(Connection& choice, bool& dialogOpen, ConnectDialogSeams seams = {});

}  // namespace vx
