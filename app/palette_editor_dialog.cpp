/*
 * Shows sixteen colour entries and three channel boxes whose values live in a model, and turns
 * clicks, keys and spin changes into calls on that model. An edit takes one path: its handler
 * passes it to the model, then ShowModel redraws the labels and boxes from the model, so the
 * widgets hold no palette state of their own. Choices on the labels arrive through an event
 * filter, the spin boxes and buttons through signals. The widgets must be built before the first
 * ShowModel, which dereferences each label and box.
 */
#include "palette_editor_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <vector>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>

#include "qt_host.h"

namespace vx {

namespace {

// A colour entry: chosen with the mouse, or focused with Tab or the arrow
// keys and chosen with Space or Enter; the focus is a frame in the
// caption's colour.
class ColourLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        if (!hasFocus()) return;
        QPainter p(this);
        QPen pen(palette().color(QPalette::WindowText), 2, Qt::DashLine);
        p.setPen(pen);
        // Inset so that the 2 pixel wide pen stays inside the label: in a 110 by 30 entry the
        // rectangle starts at 2,2 and measures 106 by 26.
        p.drawRect(rect().adjusted(2, 2, -2, -2));
    }
};

QLabel* PlainLabel(const QString& text, const QRect& geometry, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

}  // namespace

// The model is held by reference and must outlive the dialog. Empty functions are replaced here,
// so the reset handlers can call both without a test.
PaletteEditorDialog::PaletteEditorDialog(PaletteEditorModel& model, QWidget* parent, std::function<bool()> ctrlHeld,
                                         RandomByteSource random)
    : QDialog(parent), model_(model), ctrlHeld_(std::move(ctrlHeld)), random_(std::move(random)) {
    if (!ctrlHeld_) ctrlHeld_ = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
    // The bound is excluded, so the result is 0 to 255, one byte.
    if (!random_) random_ = [] { return static_cast<int>(QRandomGenerator::global()->bounded(256)); };
    setObjectName("PaletteEditorDialog");
    setWindowTitle("Palette Editor");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(420, 348);
    BuildWidgets();
    ShowModel();
}

// Runs once, from the constructor. The dialog owns the widgets as their parent; the arrays only
// point to them.
void PaletteEditorDialog::BuildWidgets() {
    // Made first, so the labels created later are stacked above it. They are its siblings, not its
    // children, and are placed in the dialog's coordinates.
    auto* frame = new QFrame(this);
    frame->setObjectName("PreviewFrame");
    frame->setGeometry(29, 34, 228, 260);
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet("QFrame#Frame { border: 1px solid rgb(128, 128, 128); }");

    for (int k = 0; k < 16; ++k) {
        // Entries 0 to 7 fill the left column and 8 to 15 the right one; entry 10 lands at x 144,
        // y 37 + 32 * 2 = 101.
        const int x = k < 8 ? 32 : 144;
        const int y = 37 + 32 * (k % 8);
        auto* l = new ColourLabel(BytesToText(kEditorCaptions[static_cast<size_t>(k)]), this);
        l->setObjectName(QString("Colour%1").arg(k));
        l->setFocusPolicy(Qt::StrongFocus);
        l->setAccessibleName(QString("entry %1: %2").arg(k).arg(l->text()));
        l->setAccessibleDescription("Space or Enter chooses the entry for the spin boxes");
        l->setGeometry(x, y, 110, 30);
        l->setAlignment(Qt::AlignCenter);
        // Without this the label would not paint its Window colour, which is how ShowModel shows
        // the entry.
        l->setAutoFillBackground(true);
        l->installEventFilter(this);
        colours_[static_cast<size_t>(k)] = l;
    }
    for (int k = 0; k < 8; ++k)
        PlainLabel(QString::number(k), QRect(7, 37 + 32 * k, 20, 30), this)
            ->setObjectName(QString("EntryNumber%1").arg(k));
    PlainLabel("dimmed", QRect(32, 10, 110, 20), this)->setObjectName("DimmedHeading");
    PlainLabel("normal", QRect(144, 10, 110, 20), this)->setObjectName("NormalHeading");

    static const char* const kChannels[3] = {"Red:", "Green:", "Blue:"};
    for (int n = 0; n < 3; ++n) {
        const int y = 37 + 49 * n;
        PlainLabel(kChannels[n], QRect(280, y, 52, 28), this)->setObjectName(QString("ChannelHeading%1").arg(n + 1));
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QString("ChannelBox%1").arg(n + 1));
        spin->setGeometry(336, y, 72, 28);
        spin->setRange(0, 255);
        spin->setAccessibleName(QString(kChannels[n]).chopped(1));
        // Connected after the range is set, so setting up the box cannot reach the model. Channels
        // count from 1 here, as in ChannelBox.
        connect(spin, &QSpinBox::valueChanged, this, [this, n](int v) { ChannelChanged(n + 1, v); });
        spins_[static_cast<size_t>(n)] = spin;
    }

    struct ButtonDesign {
        int x;
        const char* caption;
        void (PaletteEditorDialog::*handler)();
    };
    // Placed left to right: Reset ONE, Reset ALL, Cancel, Save.
    static const ButtonDesign kButtons[4] = {{29, "Reset ONE", &PaletteEditorDialog::ResetOne},
                                             {120, "Reset ALL", &PaletteEditorDialog::ResetAll},
                                             {323, "Save", &PaletteEditorDialog::Save},
                                             {232, "Cancel", &PaletteEditorDialog::Cancel}};
    for (int n = 0; n < 4; ++n) {
        auto* b = new QPushButton(kButtons[n].caption, this);
        b->setObjectName(QString("Button%1").arg(n + 1));
        b->setGeometry(kButtons[n].x, 306, 85, 30);
        // An auto-default button would be pressed by Enter in a spin box; here Enter there must
        // not reset, save or cancel.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, kButtons[n].handler);
        buttons_[static_cast<size_t>(n)] = b;
    }
    // Tab: the entries down each column, the spin boxes, then the buttons
    // left to right.
    std::vector<QWidget*> order(colours_.begin(), colours_.end());
    order.insert(order.end(), spins_.begin(), spins_.end());
    // The table holds Save before Cancel, but Cancel stands at x 232 and Save at 323, so index 3
    // comes before 2. The table's order also fixes the numbers that Button takes.
    for (int n : {0, 1, 3, 2}) order.push_back(buttons_[static_cast<size_t>(n)]);
    for (size_t k = 1; k < order.size(); ++k) setTabOrder(order[k - 1], order[k]);
}

void PaletteEditorDialog::ShowModel() {
    const QFont windowFont = font();
    for (int k = 0; k < 16; ++k) {
        QLabel* l = colours_[static_cast<size_t>(k)];
        QPalette p = l->palette();
        // This overload of fromRgb ignores the alpha bits, so the entry is opaque whatever the
        // model's top byte holds.
        p.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(model_.LabelRgb(k))));
        p.setColor(QPalette::WindowText, QColor::fromRgb(static_cast<QRgb>(model_.LabelCaptionColour(k))));
        l->setPalette(p);
        // Each pass starts from the dialog's font, not the label's, so an entry that goes back to
        // WindowDefault loses the size and weight it had before.
        QFont f = windowFont;
        switch (model_.CaptionFont(k)) {
            case EditorCaptionFont::WindowDefault: break;
            case EditorCaptionFont::Plain10:
                f.setPointSize(10);
                f.setBold(false);
                break;
            case EditorCaptionFont::Bold12:
                f.setPointSize(12);
                f.setBold(true);
                break;
        }
        l->setFont(f);
    }
    for (int n = 0; n < 3; ++n) {
        QSpinBox* spin = spins_[static_cast<size_t>(n)];
        // setValue would otherwise emit valueChanged and come back through ChannelChanged, writing
        // to the model and starting another ShowModel while the later boxes still show old values.
        const QSignalBlocker quiet(spin);
        spin->setValue(model_.Spin(static_cast<PaletteEditorModel::Channel>(n)));
    }
}

// Returning true ends the event here. For Enter this also keeps it from travelling on to the
// dialog; keys that ColourKey declines, such as Tab, go their normal way. A press of any mouse
// button chooses the entry.
bool PaletteEditorDialog::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        for (int k = 0; k < 16; ++k) {
            if (watched == colours_[static_cast<size_t>(k)] && ColourKey(k, static_cast<QKeyEvent*>(e)->key()))
                return true;
        }
    }
    if (e->type() == QEvent::MouseButtonPress) {
        for (int k = 0; k < 16; ++k) {
            if (watched == colours_[static_cast<size_t>(k)]) {
                PALnClick(k);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Space and Enter choose the focused entry; the arrows move in the two
// columns of eight.
bool PaletteEditorDialog::ColourKey(int entry, int key) {
    int to = -1;
    switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: PALnClick(entry); return true;
        // A move off the edge stays on the entry instead of wrapping: Down from 7 stays at 7 and
        // does not go to 8, while Right from 3 goes to 11.
        case Qt::Key_Up: to = entry % 8 == 0 ? entry : entry - 1; break;
        case Qt::Key_Down: to = entry % 8 == 7 ? entry : entry + 1; break;
        case Qt::Key_Left: to = entry < 8 ? entry : entry - 8; break;
        case Qt::Key_Right: to = entry < 8 ? entry + 8 : entry; break;
        default: return false;
    }
    // At an edge this focuses the same entry again; the key still counts as used.
    colours_[static_cast<size_t>(to)]->setFocus(Qt::OtherFocusReason);
    return true;
}

void PaletteEditorDialog::PALnClick(int entry) {
    model_.PALnClick(entry);
    ShowModel();
}

void PaletteEditorDialog::ChannelChanged(int n, int value) {
    // Takes n from 1 to 3, while the model's channels count from 0. ShowModel follows because the
    // new value can change the labels too.
    model_.SetSpin(static_cast<PaletteEditorModel::Channel>(n - 1), value);
    ShowModel();
}

void PaletteEditorDialog::ResetOne() {
    // Ctrl is asked for at the moment of the click, so a key released earlier does not count.
    model_.ResetOne(ctrlHeld_(), random_);
    ShowModel();
}

void PaletteEditorDialog::ResetAll() {
    model_.ResetAll(ctrlHeld_(), random_);
    ShowModel();
}

void PaletteEditorDialog::Save() {
    model_.Save();
    accept();
}

void PaletteEditorDialog::Cancel() {
    model_.Cancel();
    // The qualified call is needed: this class's own reject calls Cancel, and a plain reject()
    // would recurse without end.
    QDialog::reject();
}

}  // namespace vx
