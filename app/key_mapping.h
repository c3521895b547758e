#pragma once
// Qt key events onto the terminal's three key stages, so the device sees
// what a Windows keyboard would send: the Windows virtual-key code of the
// key, the character byte it types, and key-up once per real release.
#include <QKeyEvent>
#include <cstdint>
#include <optional>

#include "input/key_codes.h"

namespace vx {

class KeyTranslator;

// Shift, Alt and Ctrl; no other modifier counts.
Modifiers ModifiersOf(Qt::KeyboardModifiers mods);

// The virtual-key code of the key, 0 when it has none (a composed
// character, say). Keypad digits are VK_NUMPAD0..9, the main row '0'..'9'
// by its position, whatever the layout puts on it.
int VirtualKeyOf(const QKeyEvent& e);

// The byte the character stage gets, if the key types one: printable
// characters of the layout, Enter 13, Backspace 8, Escape 27, Tab 9,
// Ctrl with a letter 1..26. Nothing while Alt alone is held.
std::optional<uint8_t> KeyCharacter(const QKeyEvent& e);

// Runs the stages for one key event the main window sees first:
// a press (held keys repeat it) runs key-down and, unless that consumed
// the key, the character stage; a release runs key-up, only for the real
// release, not for autorepeat's synthetic ones. While the select/copy view
// is shown the stages leave the key alone; the caller then lets the event
// through to the view.
void DeliverKeyEvent(const QKeyEvent& e, KeyTranslator& keys);

}  // namespace vx
