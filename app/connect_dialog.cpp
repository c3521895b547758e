#include "connect_dialog.h"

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
// through; PopupMenu2, the empty menu, stands in for the edit menu.
DropDownComboBox* ChoiceBox(const char* name, QWidget* parent) {
    auto* box = new DropDownComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(16);
    box->setContextMenuPolicy(Qt::PreventContextMenu);
    box->lineEdit()->setContextMenuPolicy(Qt::PreventContextMenu);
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
    const QString path = index.data(Qt::DisplayRole).toString();
    const QString product = index.data(kProductRole).toString();
    return product.isEmpty() ? path : path + QStringLiteral("  (") + product + QStringLiteral(")");
}

void PortItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = ListText(index);
}

// ------------------------------------------------------------------ TForm3

TForm3::TForm3(DialogChoice& choice, ConnectDialogSeams seams)
    : QDialog(nullptr), choice_(choice), seams_(std::move(seams)) {
    if (!seams_.listPorts) seams_.listPorts = [] { return ListPorts(); };
    if (!seams_.portExists) seams_.portExists = [](const std::string& path) { return PortExists(path); };
    if (!seams_.ctrlHeld)
        seams_.ctrlHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
    if (!seams_.clock) seams_.clock = &systemClock_;
    setObjectName("Form3");
    setWindowTitle("Connect . . .");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    BuildWidgets();
    BuildPopupMenu1();
    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::BuildWidgets() {
    setFixedSize(348, 176);
    panel1_ = new QFrame(this);
    panel1_->setObjectName("Panel1");
    panel1_->setFrameShape(QFrame::NoFrame);
    panel1_->setGeometry(0, 0, 348, 176);

    label1_ = Heading("Label1", "Serial port:", QRect(16, 12, 200, 20), panel1_);
    label2_ = Heading("Label2", "Baud rate:", QRect(16, 74, 150, 20), panel1_);

    auto* box1 = ChoiceBox("ComboBox1", panel1_);
    box1->setGeometry(16, 34, 316, 28);
    box1->setItemDelegate(new PortItemDelegate(box1));
    box1->addItem(QStringLiteral("(no ports found)"));
    box1->onDropDown = [this] { ComboBox1DropDown(); };
    comboBox1_ = box1;

    comboBox2_ = ChoiceBox("ComboBox2", panel1_);
    comboBox2_->setGeometry(16, 96, 150, 28);
    comboBox2_->setEditText(QString::fromLatin1(kDefaultBaudText.data(), kDefaultBaudText.size()));

    checkBox1_ = new QCheckBox(QStringLiteral("edit"), panel1_);
    checkBox1_->setObjectName("CheckBox1");
    checkBox1_->setGeometry(262, 12, 70, 20);
    checkBox1_->setFocusPolicy(Qt::NoFocus);
    connect(checkBox1_, &QCheckBox::toggled, this, [this](bool on) { comboBox1_->lineEdit()->setReadOnly(!on); });

    label3_ = new QLabel(QString::fromLatin1(kDefaultFormat.data(), kDefaultFormat.size()), panel1_);
    label3_->setObjectName("Label3");
    label3_->setGeometry(182, 96, 150, 28);
    label3_->setAlignment(Qt::AlignCenter);
    label3_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label3_, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu1_->exec(label3_->mapToGlobal(at)); });

    button1_ = DialogButton("Button1", "Cancel", QRect(16, 136, 150, 30), panel1_);
    button2_ = DialogButton("Button2", "OK", QRect(182, 136, 150, 30), panel1_);
    connect(button1_, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(button2_, &QPushButton::clicked, this, &TForm3::Button2Click);

    comboBox1_->installEventFilter(this);
    comboBox2_->installEventFilter(this);
    comboBox1_->setFocus();
}

void TForm3::BuildPopupMenu1() {
    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName("PopupMenu1");
    const auto leaves = [this](QMenu* menu, std::initializer_list<const char*> captions) {
        for (const char* caption : captions) {
            QAction* a = menu->addAction(QString::fromLatin1(caption));
            connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
        }
    };
    leaves(popupMenu1_->addMenu(QStringLiteral("Data Bits")), {"5", "6", "7", "8"});
    leaves(popupMenu1_->addMenu(QStringLiteral("Parity")), {"none", "odd", "even"});
    leaves(popupMenu1_->addMenu(QStringLiteral("Stop Bits")), {"1", "2"});
    leaves(popupMenu1_, {"Reset"});
}

void TForm3::FillPortList() {
    comboBox1_->clear();
    for (const PortEntry& entry : PortListEntries(seams_.listPorts())) {
        comboBox1_->addItem(QString::fromStdString(entry.path));
        const int k = comboBox1_->count() - 1;
        if (!entry.product.empty()) {
            const QString product = QString::fromStdString(entry.product);
            comboBox1_->setItemData(k, product, PortItemDelegate::kProductRole);
            comboBox1_->setItemData(k, product, Qt::ToolTipRole);
        }
    }
    comboBox1_->setCurrentIndex(0);
}

void TForm3::FormCreate() {
    // Only 7 and 8 data bits can be chosen.
    for (QAction* a : popupMenu1_->actions().front()->menu()->actions())
        if (a->text() == "5" || a->text() == "6") a->setVisible(false);
    FillPortList();
    comboBox2_->clear();
    for (std::string_view rate : kBaudRates) comboBox2_->addItem(QString::fromLatin1(rate.data(), rate.size()));
    const OpeningSelection s = SelectOnOpen(EntriesOf(comboBox1_), choice_);
    comboBox1_->setCurrentIndex(s.portIndex);
    comboBox2_->setCurrentIndex(s.baudIndex);
    choice_.DialogFormat = s.format;
    label3_->setText(QString::fromStdString(choice_.DialogFormat));
}

void TForm3::ComboBox1DropDown() {
    const std::string remembered = comboBox1_->currentText().toStdString();
    FillPortList();
    comboBox1_->setCurrentIndex(ReselectAfterRefill(EntriesOf(comboBox1_), remembered));
}

bool TForm3::ComboBoxANYKeyDown(QComboBox* sender, int virtualKey) {
    switch (ComboBoxKey(sender == comboBox1_, checkBox1_->isChecked(), virtualKey)) {
        case ComboKey::Leave:
            return false;
        case ComboKey::AcceptDialog:
            Button2Click();
            return false;
        case ComboKey::Swallow:
            return true;
    }
    return false;
}

void TForm3::MenuItemClick(QAction* sender) {
    choice_.DialogFormat = ApplyFormatItem(choice_.DialogFormat, sender->text().toStdString());
    label3_->setText(QString::fromStdString(choice_.DialogFormat));
}

void TForm3::Button1Click() { done(QDialog::Rejected); }

void TForm3::Button2Click() {
    if (waiting_) return;
    const auto accepted = AcceptChoice(comboBox1_->currentText().toStdString(),
                                       comboBox2_->currentText().toStdString(), choice_.DialogFormat);
    if (!accepted) {
        done(QDialog::Rejected);
        return;
    }
    choice_ = *accepted;
    if (seams_.ctrlHeld()) {
        button1_->setEnabled(false);
        button2_->setEnabled(false);
        waiting_ = true;
        const std::string port = choice_.DialogPort;
        WaitForPortRecreated(*seams_.clock, [&] { return seams_.portExists(port); }, *this);
        waiting_ = false;
    }
    done(QDialog::Accepted);
}

void TForm3::reject() {
    if (!waiting_) QDialog::reject();
}

// --------------------------------------------------------- Ctrl+OK wait

void TForm3::ShowWaitPhase(Phase phase) {
    QPalette p = label3_->palette();
    p.setColor(QPalette::WindowText, phase == Phase::WaitGone ? kMaroon : kGreen);
    label3_->setPalette(p);
}

void TForm3::ShowTimeLeft(std::string_view text) {
    label3_->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void TForm3::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

// ------------------------------------------------------------------ events

bool TForm3::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && (watched == comboBox1_ || watched == comboBox2_))
        return ComboBoxANYKeyDown(static_cast<QComboBox*>(watched), VirtualKeyOf(*static_cast<QKeyEvent*>(e)));
    return QDialog::eventFilter(watched, e);
}

// The dialog has no Cancel key: Escape reaching it does nothing.
void TForm3::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TForm3::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (const QScreen* s = screen()) move(s->geometry().center() - rect().center());
    comboBox1_->setFocus();
}

// ------------------------------------------------------------- connecting

bool RunConnectDialog(DialogChoice& choice, bool& dialogOpen, ConnectDialogSeams seams) {
    struct DialogOpenScope {
        bool& flag;
        explicit DialogOpenScope(bool& f) : flag(f) { flag = true; }
        ~DialogOpenScope() { flag = false; }
    } scope(dialogOpen);
    TForm3 form3(choice, std::move(seams));
    return form3.exec() == QDialog::Accepted;
}

}  // namespace vx
