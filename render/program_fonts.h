#pragma once
// Fonts shipped beside the program: the Windows zip and installer carry
// DejaVu Sans Mono in a "fonts" folder next to the .exe, since Windows has
// no such font of its own. Elsewhere the folder is absent and the system's
// fonts serve.

namespace vx {

// Adds every .ttf in <program folder>/fonts to Qt's font database; call
// once the application object exists. Returns how many were added.
int AddProgramFonts();

}  // namespace vx
