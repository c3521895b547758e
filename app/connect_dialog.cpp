#include "connect_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include "key_mapping.h"

namespace vx {

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);

// A combo box that tells before its list drops down, so the list can be
// refilled with the ports present at that moment.
class DropDownComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    void showPopup() override {
        if (onDropDown) onDropDown();
        QComboBox::showPopup();
    }
};

// Editable like a text box, but typing only where the key handler lets it
// through; an empty menu stands in for the edit menu.
DropDownComboBox* ChoiceBox(const char* name, QWidget* parent) {
    auto* box = new DropDownComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // Without this, Enter in the box would add the typed text to the list as a new entry.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(16);
    box->setContextMenuPolicy(Qt::PreventContextMenu);
    box->lineEdit()->setContextMenuPolicy(Qt::PreventContextMenu);
    // The box is editable but its line starts read-only. Only the port box is ever opened for
    // typing, by the edit check box; the baud box stays as it is here.
    box->lineEdit()->setReadOnly(true);
    return box;
}

QLabel* Heading(const char* name, const char* text, const QRect& geometry, QWidget* parent) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

QPushButton* DialogButton(const char* name, const char* text, const QRect& geometry, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    // A click leaves the focus in the combo box that had it, so the event filter goes on seeing
    // the keys.
    b->setFocusPolicy(Qt::NoFocus);
    // Enter is the key handler's to give to OK, never the dialog's.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// The entries as the selection rules see them: the paths.
std::vector<PortEntry> EntriesOf(const QComboBox* box) {
    std::vector<PortEntry> entries;
    for (int k = 0; k < box->count(); ++k) entries.push_back({box->itemText(k).toStdString(), {}});
    return entries;
}

}  // namespace

// ------------------------------------------------------------ port entries

QString PortItemDelegate::ListText(const QModelIndex& index) {
    // An entry without a product gives an empty string here and shows the bare path. With product
    // "Foo", /dev/ttyACM0 is listed as "/dev/ttyACM0  (Foo)".
    const QString path = index.data(Qt::DisplayRole).toString();
    const QString product = index.data(kProductRole).toString();
    return product.isEmpty() ? path : path + QStringLiteral("  (") + product + QStringLiteral(")");
}

void PortItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base call comes first because it sets option->text from the display role and would
    // overwrite the longer text.
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = ListText(index);
}

// ------------------------------------------------------------------ ConnectDialog

ConnectDialog::ConnectDialog(Connection& choice, ConnectDialogSeams seams)
    : QDialog(nullptr), choice_(choice), seams_(std::move(seams)) {
    if (!seams_.listPorts) {
        // The port chosen last stays on the list (a pty, a link elsewhere).
        const PortEntry last{choice.port, "last used"};
        seams_.listPorts = [last] { return ListDialogPorts(last); };
    }
    if (!seams_.portExists) seams_.portExists = [](const std::string& path) { return PortExists(path); };
    if (!seams_.ctrlHeld)
        seams_.ctrlHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
    if (!seams_.clock) seams_.clock = &systemClock_;
    setObjectName("ConnectDialog");
    setWindowTitle("Connect . . .");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    BuildWidgets();
    BuildFormatMenu();
    StartUp();
}

ConnectDialog::~ConnectDialog() = default;

void ConnectDialog::BuildWidgets() {
    setFixedSize(348, 216);
    body_ = new QFrame(this);
    body_->setObjectName("Body");
    body_->setFrameShape(QFrame::NoFrame);
    body_->setGeometry(0, 0, 348, 216);

    portHeading_ = Heading("PortHeading", "Serial port:", QRect(16, 12, 200, 20), body_);
    baudHeading_ = Heading("BaudHeading", "Baud rate:", QRect(16, 74, 150, 20), body_);

    auto* portBox = ChoiceBox("PortBox", body_);
    portBox->setGeometry(16, 34, 316, 28);
    portBox->setItemDelegate(new PortItemDelegate(portBox));
    // Stands only until FillPortList first clears the box.
    portBox->addItem(QStringLiteral("(no ports found)"));
    // Set through the local pointer, since portBox_ is a plain QComboBox pointer and has no
    // onDropDown.
    portBox->onDropDown = [this] { PortListDropDown(); };
    portBox_ = portBox;

    baudBox_ = ChoiceBox("BaudBox", body_);
    baudBox_->setGeometry(16, 96, 150, 28);
    baudBox_->setEditText(QString::fromLatin1(kDefaultBaudText.data(), kDefaultBaudText.size()));

    editCheck_ = new QCheckBox(QStringLiteral("edit"), body_);
    editCheck_->setObjectName("EditCheck");
    editCheck_->setGeometry(262, 12, 70, 20);
    editCheck_->setFocusPolicy(Qt::NoFocus);
    connect(editCheck_, &QCheckBox::toggled, this, [this](bool on) { portBox_->lineEdit()->setReadOnly(!on); });

    formatLabel_ = new QLabel(QString::fromLatin1(kDefaultFormat.data(), kDefaultFormat.size()), body_);
    formatLabel_->setObjectName("FormatLabel");
    formatLabel_->setGeometry(182, 96, 70, 28);
    formatLabel_->setAlignment(Qt::AlignCenter);
    formatLabel_->setContextMenuPolicy(Qt::CustomContextMenu);
    // formatMenu_ is still null at this point; BuildFormatMenu sets it before the dialog can be
    // shown and clicked. The position arrives in label coordinates, while exec wants global ones.
    connect(formatLabel_, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& at) { formatMenu_->exec(formatLabel_->mapToGlobal(at)); });

    formatHeading_ = Heading("FormatHeading", "Line format:", QRect(182, 74, 150, 20), body_);
    // The format menu also drops from a button, not only from the label.
    formatButton_ = DialogButton("FormatButton", "change", QRect(256, 96, 76, 28), body_);

    flowHeading_ = Heading("FlowHeading", "Flow control:", QRect(16, 138, 100, 20), body_);
    flowBox_ = new QComboBox(body_);
    flowBox_->setObjectName("FlowBox");
    flowBox_->setGeometry(120, 134, 212, 28);
    // The enum value travels as item data: StartUp finds the row by it and OkPressed reads it
    // back, so the captions and their order can change freely.
    flowBox_->addItem(QStringLiteral("none"), static_cast<int>(FlowControl::None));
    flowBox_->addItem(QStringLiteral("RTS/CTS (hardware)"), static_cast<int>(FlowControl::RtsCts));
    flowBox_->addItem(QStringLiteral("XON/XOFF (software)"), static_cast<int>(FlowControl::XonXoff));
    flowBox_->setFocusPolicy(Qt::NoFocus);

    cancelButton_ = DialogButton("CancelButton", "Cancel", QRect(16, 176, 150, 30), body_);
    okButton_ = DialogButton("OkButton", "OK", QRect(182, 176, 150, 30), body_);
    connect(cancelButton_, &QPushButton::clicked, this, &ConnectDialog::CancelPressed);
    connect(okButton_, &QPushButton::clicked, this, &ConnectDialog::OkPressed);

    // The filter sits on the boxes, not on their line edits, because an editable combo box takes
    // the focus itself and passes keys on to its line.
    portBox_->installEventFilter(this);
    baudBox_->installEventFilter(this);
    portBox_->setFocus();
}

void ConnectDialog::BuildFormatMenu() {
    formatMenu_ = new QMenu(this);
    formatMenu_->setObjectName("FormatMenu");
    // FormatChosen hands on nothing but the caption, so a caption must tell by itself which part
    // of the format it changes. Data bits 5 to 8 and stop bits 1 and 2 do not overlap.
    const auto leaves = [this](QMenu* menu, std::initializer_list<const char*> captions) {
        for (const char* caption : captions) {
            QAction* a = menu->addAction(QString::fromLatin1(caption));
            connect(a, &QAction::triggered, this, [this, a] { FormatChosen(a); });
        }
    };
    // Data Bits has to stay the first entry, since StartUp reaches the 5 and 6 items through the
    // menu's first action.
    leaves(formatMenu_->addMenu(QStringLiteral("Data Bits")), {"5", "6", "7", "8"});
    leaves(formatMenu_->addMenu(QStringLiteral("Parity")), {"none", "odd", "even"});
    leaves(formatMenu_->addMenu(QStringLiteral("Stop Bits")), {"1", "2"});
    leaves(formatMenu_, {"Reset"});
    // The button opens the menu by itself when clicked, so it needs no clicked handler.
    formatButton_->setMenu(formatMenu_);
}

void ConnectDialog::FillPortList() {
    portBox_->clear();
    for (const PortEntry& entry : PortListEntries(seams_.listPorts())) {
        // The item text must stay the bare path, because it is what OkPressed takes as the port.
        // The product goes into a role of its own for ListText, and into the tooltip.
        portBox_->addItem(QString::fromStdString(entry.path));
        const int k = portBox_->count() - 1;
        if (!entry.product.empty()) {
            const QString product = QString::fromStdString(entry.product);
            portBox_->setItemData(k, product, PortItemDelegate::kProductRole);
            portBox_->setItemData(k, product, Qt::ToolTipRole);
        }
    }
    // Only a provisional choice: both callers set their own row straight after.
    portBox_->setCurrentIndex(0);
}

void ConnectDialog::StartUp() {
    // Only 7 and 8 data bits can be chosen.
    for (QAction* a : formatMenu_->actions().front()->menu()->actions())
        if (a->text() == "5" || a->text() == "6") a->setVisible(false);
    FillPortList();
    baudBox_->clear();
    for (std::string_view rate : kBaudRates) baudBox_->addItem(QString::fromLatin1(rate.data(), rate.size()));
    const OpeningSelection s = SelectOnOpen(EntriesOf(portBox_), choice_);
    portBox_->setCurrentIndex(s.portIndex);
    baudBox_->setCurrentIndex(s.baudIndex);
    choice_.format = s.format;
    formatLabel_->setText(QString::fromStdString(choice_.format));
    flowBox_->setCurrentIndex(std::max(0, flowBox_->findData(static_cast<int>(choice_.flow))));
}

void ConnectDialog::PortListDropDown() {
    // Read before the refill, which clears the box and its text. The old row number would not do,
    // since ports may have come or gone.
    const std::string remembered = portBox_->currentText().toStdString();
    FillPortList();
    portBox_->setCurrentIndex(ReselectAfterRefill(EntriesOf(portBox_), remembered));
}

bool ConnectDialog::ChoiceBoxKeyDown(QComboBox* sender, int virtualKey) {
    switch (ComboBoxKey(sender == portBox_, editCheck_->isChecked(), virtualKey)) {
        case ComboKey::Leave: return false;
        // OkPressed may sit through the whole port wait before it returns; the key then still goes
        // on to the box.
        case ComboKey::AcceptDialog: OkPressed(); return false;
        case ComboKey::Swallow: return true;
    }
    return false;
}

void ConnectDialog::FormatChosen(QAction* sender) {
    choice_.format = ApplyFormatItem(choice_.format, sender->text().toStdString());
    formatLabel_->setText(QString::fromStdString(choice_.format));
}

// Calls done directly, past the waiting_ check in reject; during the wait it is the disabled
// button that keeps this from running.
void ConnectDialog::CancelPressed() { done(QDialog::Rejected); }

void ConnectDialog::OkPressed() {
    if (waiting_) return;
    const auto accepted =
        AcceptChoice(portBox_->currentText().toStdString(), baudBox_->currentText().toStdString(), choice_.format);
    if (!accepted) {
        done(QDialog::Rejected);
        return;
    }
    choice_ = *accepted;
    choice_.flow = static_cast<FlowControl>(flowBox_->currentData().toInt());
    if (seams_.ctrlHeld()) {
        cancelButton_->setEnabled(false);
        okButton_->setEnabled(false);
        waiting_ = true;
        const std::string port = choice_.port;
        WaitForPortRecreated(
            *seams_.clock, [&] { return seams_.portExists(port); }, *this);
        waiting_ = false;
    }
    done(QDialog::Accepted);
}

void ConnectDialog::reject() {
    if (!waiting_) QDialog::reject();
}

// --------------------------------------------------------- Ctrl+OK wait

void ConnectDialog::ShowWaitPhase(Phase phase) {
    // The format label doubles as the wait display: maroon until the port has gone, green
    // afterwards.
    QPalette p = formatLabel_->palette();
    p.setColor(QPalette::WindowText, phase == Phase::WaitGone ? kMaroon : kGreen);
    formatLabel_->setPalette(p);
}

void ConnectDialog::ShowTimeLeft(std::string_view text) {
    // Overwrites the format shown, which is not put back because the dialog closes after the wait.
    // The format itself is kept in choice_.
    formatLabel_->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// Handles pending events for at most 5 ms a call, so the window still repaints while OkPressed is
// on the stack.
void ConnectDialog::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

// ------------------------------------------------------------------ events

bool ConnectDialog::eventFilter(QObject* watched, QEvent* e) {
    // A true result stops the key here, before the box or its line sees it.
    if (e->type() == QEvent::KeyPress && (watched == portBox_ || watched == baudBox_))
        return ChoiceBoxKeyDown(static_cast<QComboBox*>(watched), VirtualKeyOf(*static_cast<QKeyEvent*>(e)));
    return QDialog::eventFilter(watched, e);
}

// The dialog has no Cancel key: Escape reaching it does nothing.
void ConnectDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // QDialog's own handler would turn Escape into a reject.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ConnectDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centres on the dialog's own screen, whose geometry includes its offset on the desktop. On a
    // 1920x1080 screen at 0,0 this is (959,539) - (173,107) = (786,432).
    if (const QScreen* s = screen()) move(s->geometry().center() - rect().center());
    portBox_->setFocus();
}

// ------------------------------------------------------------- connecting

bool RunConnectDialog(Connection& choice, bool& dialogOpen, ConnectDialogSeams seams) {
    struct DialogOpenScope {
        bool& flag;
        explicit DialogOpenScope(bool& f) : flag(f) { flag = true; }
        ~DialogOpenScope() { flag = false; }
    } scope(dialogOpen);
    ConnectDialog dialog(choice, std::move(seams));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace vx
