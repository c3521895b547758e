#pragma once
// Names for screen readers of the controls in dialogs Qt builds itself
// (the font and file choosers), which leaves some of them unnamed.
class QWidget;

namespace vx {

// Gives each unnamed control under top a name: a control with a label the
// label's words; a combo box's editor and list the combo box's; any other
// unnamed list the name of the control before it in Tab order, with
// " list". Named controls keep their names.
void NameControls(QWidget* top);

}  // namespace vx
