#pragma once
// TForm3, the connect dialog: the serial ports present, the offered baud
// rates and the line format with its popup menu. It edits one DialogChoice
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

class TForm3 final : public QDialog, private PortWaitWindow {
    Q_OBJECT
public:
    explicit TForm3(DialogChoice& choice, ConnectDialogSeams seams = {});
    ~TForm3() override;

    QComboBox* ComboBox1() const { return comboBox1_; }
    QComboBox* ComboBox2() const { return comboBox2_; }
    QCheckBox* CheckBox1() const { return checkBox1_; }
    QLabel* Label3() const { return label3_; }
    QPushButton* Button1() const { return button1_; }
    QPushButton* Button2() const { return button2_; }
    QMenu* PopupMenu1() const { return popupMenu1_; }

    void FormCreate();
    void ComboBox1DropDown();
    // True when the key is swallowed.
    bool ComboBoxANYKeyDown(QComboBox* sender, int virtualKey);
    void MenuItemClick(QAction* sender);
    void Button1Click();
    void Button2Click();

    // The title bar's close button is Cancel, except during the Ctrl+OK
    // wait, which no button can break off either.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildWidgets();
    void BuildPopupMenu1();
    void FillPortList();
    void ShowWaitPhase(Phase phase) override;
    void ShowTimeLeft(std::string_view text) override;
    void ProcessEvents() override;

    DialogChoice& choice_;
    ConnectDialogSeams seams_;
    SystemClock systemClock_;
    bool waiting_ = false;

    QFrame* panel1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QComboBox* comboBox1_ = nullptr;
    QComboBox* comboBox2_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QLabel* label3_ = nullptr;
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
};

// The connect command's dialog step: shows TForm3 modally with dialogOpen
// on, and off again however it ends. True when the user chose OK; choice
// then holds the port, rate and format.
bool RunConnectDialog(DialogChoice& choice, bool& dialogOpen, ConnectDialogSeams seams = {});

}  // namespace vx
