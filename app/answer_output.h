#pragma once
// Where the answers given without a window go: --help, --version and a bad
// argument's message. A console program's streams on Linux; on Windows the
// window program has none, so the text goes where its output is redirected,
// else into the console it was started from, else into a message box.
#include <string>

namespace vx {

void ShowAnswer(const std::string& text, bool isError);
// The control channel's client writes to its standard streams; on Windows
// those that lead nowhere are the console it was started from, if any.
void UseParentConsole();

}  // namespace vx
